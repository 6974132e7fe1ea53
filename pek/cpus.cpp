// SPDX-License-Identifier: MIT
// How many CPUs a load may use: the process's affinity mask, the CPU quota of its cgroups, and
// the threads that other loads of the process keep busy.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include "cpus.h"

#include "internal.h"

namespace pek {

namespace {

// A small file of /proc or /sys whole; empty when it cannot be read.
std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (size_t at = 0;;) {
        size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end - at));
        if (end == std::string_view::npos)
            return parts;
        at = end + 1;
    }
}

bool contains(const std::vector<std::string_view>& words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Where a cgroup's directory is: the mount of its hierarchy, and the part of the hierarchy that
// the mount shows (not all of it inside a container without a cgroup namespace).
struct Hierarchy {
    std::string root, point;
};

// The quota of the cgroup at path in the hierarchy and of every cgroup above it that the mount
// shows, since each of them holds back the processes under it: the least of them.
std::optional<unsigned> leastQuota(const Hierarchy& h, std::string_view path, bool v2)
{
    if (h.point.empty() || path.substr(0, h.root.size()) != h.root)
        return std::nullopt;
    std::string dir = h.point;
    if (h.root != "/")
        path.remove_prefix(h.root.size());
    dir += path;
    while (dir.size() > h.point.size() && dir.back() == '/')
        dir.pop_back();
    std::optional<unsigned> least;
    for (;;) {
        std::string text =
            v2 ? slurp(dir + "/cpu.max") : slurp(dir + "/cpu.cfs_quota_us") + " " + slurp(dir + "/cpu.cfs_period_us");
        if (std::optional<unsigned> cpus = quotaCpus(text))
            least = std::min(least.value_or(UINT_MAX), *cpus);
        if (dir.size() <= h.point.size())
            return least;
        dir.erase(std::max(dir.rfind('/'), h.point.size()));
    }
}

// The CPUs the quotas of this process's cgroups allow, under cgroup v2 and v1.
std::optional<unsigned> cgroupCpus()
{
    // lines "ID:CONTROLLERS:PATH"; cgroup v2 has ID 0 and no controllers
    std::string cgroups = slurp("/proc/self/cgroup");
    std::string_view path1, path2;
    bool v1 = false, v2 = false;
    for (std::string_view line : split(cgroups, '\n')) {
        std::vector<std::string_view> f = split(line, ':');
        if (f.size() < 3)
            continue;
        std::string_view path = line.substr(f[0].size() + f[1].size() + 2);  // a path may hold ':'
        if (f[0] == "0" && f[1].empty())
            path2 = path, v2 = true;
        else if (contains(split(f[1], ','), "cpu"))
            path1 = path, v1 = true;
    }
    if (!v1 && !v2)
        return std::nullopt;
    // lines "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS] - TYPE SOURCE SUPER-OPTIONS"
    Hierarchy h1, h2;
    std::string mounts = slurp("/proc/self/mountinfo");
    for (std::string_view line : split(mounts, '\n')) {
        std::vector<std::string_view> f = split(line, ' ');
        auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || f.end() - dash < 4)
            continue;
        std::string_view type = dash[1];
        if (type == "cgroup2" && h2.point.empty())
            h2 = {std::string(f[3]), std::string(f[4])};
        else if (type == "cgroup" && h1.point.empty() && contains(split(dash[3], ','), "cpu"))
            h1 = {std::string(f[3]), std::string(f[4])};
    }
    std::optional<unsigned> cpus1 = v1 ? leastQuota(h1, path1, false) : std::nullopt;
    std::optional<unsigned> cpus2 = v2 ? leastQuota(h2, path2, true) : std::nullopt;
    if (cpus1 && cpus2)
        return std::min(*cpus1, *cpus2);
    return cpus1 ? cpus1 : cpus2;
}

}  // namespace

std::optional<unsigned> quotaCpus(std::string_view text)
{
    std::string_view words[3];
    size_t n = 0;
    for (size_t at = 0; n < 3;) {
        at = text.find_first_not_of(" \t\n", at);
        if (at == std::string_view::npos)
            break;
        size_t end = std::min(text.find_first_of(" \t\n", at), text.size());
        words[n++] = text.substr(at, end - at);
        at = end;
    }
    if (n != 2)
        return std::nullopt;
    auto number = [](std::string_view word, uint64_t& value) {
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        return error == std::errc() && end == word.data() + word.size();
    };
    uint64_t quota = 0, period = 0;
    if (!number(words[0], quota) || !number(words[1], period) || quota == 0 || period == 0)
        return std::nullopt;  // "max", and cgroup v1's -1, too: no quota
    return static_cast<unsigned>(std::min<uint64_t>(quota / period + (quota % period != 0), UINT_MAX));
}

unsigned usableCpus()
{
    // the cgroups seldom change under a running process, and reading them takes a dozen files
    static const std::optional<unsigned> quota = cgroupCpus();
    unsigned cpus = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cpus = static_cast<unsigned>(CPU_COUNT(&set));
    if (cpus == 0)
        cpus = std::thread::hardware_concurrency();
    return std::max(1u, std::min(cpus, quota.value_or(UINT_MAX)));
}

}  // namespace pek

namespace pek {

namespace {

// The threads of the loads running in the process, their calling threads included.
std::atomic<unsigned> busyThreads{0};

// A forked child runs none of its parent's loads.
[[maybe_unused]] const int forgetLoadsInAChild = pthread_atfork(nullptr, nullptr, [] { busyThreads.store(0); });

}  // namespace

ThreadLease::ThreadLease(unsigned wanted)
{
    const unsigned cpus = usableCpus();
    unsigned busy = busyThreads.load(std::memory_order_relaxed), extra;
    do {
        // the calling thread is busy whatever the lease says
        unsigned idle = busy + 1 < cpus ? cpus - busy - 1 : 0;
        extra = std::min(wanted > 1 ? wanted - 1 : 0, idle);
    } while (!busyThreads.compare_exchange_weak(busy, busy + 1 + extra, std::memory_order_relaxed));
    threads_ = 1 + extra;
}

ThreadLease::~ThreadLease()
{
    busyThreads.fetch_sub(threads_, std::memory_order_relaxed);
}

}  // namespace pek
