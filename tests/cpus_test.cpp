// SPDX-License-Identifier: MIT
// The CPUs a load may use: the affinity mask and the cgroup CPU quota.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"
#include "pek/blocks.h"
#include "pek/cpus.h"
#include "pek/internal.h"

using namespace pektest;

TEST(Cpus, QuotaTextGivesTheCpusItAllows)
{
    const std::optional<unsigned> none;
    struct Case {
        const char* text;
        std::optional<unsigned> cpus;
    } cases[] = {
        // cgroup v2's cpu.max
        {"max 100000\n", none},
        {"150000 100000\n", 2},
        {"50000 100000\n", 1},
        {"100000 100000\n", 1},
        {"100001 100000", 2},
        {"1 100000", 1},
        {"1500000 100000", 15},
        {"18446744073709551615 1", 4294967295u},
        // cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us joined
        {"-1\n 100000\n", none},
        {"250000\n 100000\n", 3},
        // not of the form
        {"", none},
        {"150000", none},
        {" \n", none},
        {"150000 100000 1", none},
        {"150000 0", none},
        {"0 100000", none},
        {"1.5 1", none},
        {"150000x 100000", none},
        {"-150000 100000", none},
        {"18446744073709551616 1", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pek::quotaCpus(c.text), c.cpus);
    }
}

TEST(Cpus, NoMoreThanTheAffinityMaskAllows)
{
    ChildResult r = runChild([] {
        cpu_set_t all, one;
        if (sched_getaffinity(0, sizeof all, &all) != 0)
            _exit(2);
        int first = 0;
        while (!CPU_ISSET(first, &all))
            ++first;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            _exit(2);
        std::printf("%u", pek::usableCpus());
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1");
}

TEST(Cpus, LoadsAtOnceShareTheCpus)
{
    ChildResult r = runChild([] {
        const unsigned cpus = pek::usableCpus();
        std::string seen;
        {
            pek::ThreadLease first(2 * cpus);  // the whole machine, no more
            pek::ThreadLease second(4);        // its calling thread alone: none is idle
            seen.append(std::to_string(first.threads() == cpus)).append(std::to_string(second.threads())).append(" ");
        }
        {
            pek::ThreadLease few(cpus > 2 ? 2 : 1);
            pek::ThreadLease rest(2 * cpus);  // what the first left
            seen += std::to_string(few.threads() + rest.threads() == cpus || cpus == 1) + " ";
        }
        pek::ThreadLease again(cpus);  // every lease given back
        seen += std::to_string(again.threads() == cpus);
        if (fork() == 0)  // a forked child runs none of its parent's loads
            _exit(pek::ThreadLease(cpus).threads() == cpus ? 0 : 3);
        int status = 0;
        wait(&status);
        std::printf("%s %d", seen.c_str(), WEXITSTATUS(status));
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "11 1 1 0");
}
