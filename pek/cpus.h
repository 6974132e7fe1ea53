// SPDX-License-Identifier: MIT
// Private: the CPUs a process may run on, by its affinity and its cgroups' quotas.
#pragma once

#include <optional>
#include <string_view>

namespace pek {

// The CPUs this process may run on (its affinity mask), no more than the CPU quota of its cgroup
// and the cgroups above it allows (cgroup v2 or v1), and at least 1.
unsigned usableCpus();

// The threads of one load, the calling one among them: as many as wanted, but no more than leave
// the threads busy with loads in the process within usableCpus(), and always the calling one. A
// load holds its lease while it runs, so that many loads at once share the CPUs rather than each
// starting a crew as large as the machine.
class ThreadLease {
public:
    explicit ThreadLease(unsigned wanted);
    ~ThreadLease();
    ThreadLease(const ThreadLease&) = delete;
    ThreadLease& operator=(const ThreadLease&) = delete;
    unsigned threads() const { return threads_; }

private:
    unsigned threads_;
};

// The CPUs a quota allows, from text of the form "QUOTA PERIOD" (cgroup v2's cpu.max, or v1's
// cpu.cfs_quota_us and cpu.cfs_period_us joined by a blank): ceil(QUOTA / PERIOD), at least 1.
// Nothing for no quota ("max", or v1's -1) and for text of any other form.
std::optional<unsigned> quotaCpus(std::string_view text);

}  // namespace pek
