// The CPUs a load may use: the affinity mask and the cgroup CPU quota.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include <sched.h>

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
