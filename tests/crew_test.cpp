// SPDX-License-Identifier: MIT
// The threads of a load: every task runs once, on the threads that could be started.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <pthread.h>

#include "pek/crew.h"

namespace {

// How many more threads startSome starts before it fails as a system out of threads would.
std::atomic<int> startsLeft{0};

int startSome(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* argument)
{
    if (startsLeft.fetch_sub(1) <= 0)
        return EAGAIN;
    return pthread_create(thread, attributes, body, argument);
}

}  // namespace

TEST(Crew, EveryTaskRunsOnceOnTheThreadsThatStart)
{
    struct Case {
        const char* name;
        unsigned threads;
        int starts;  // the threads that can be started; -1: as many as asked for
        size_t mostThreads;
    } cases[] = {
        {"no thread can start", 8, 0, 1},
        {"two of seven start", 8, 2, 3},
        {"all start", 8, -1, 8},
        {"one thread asked for", 1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startsLeft = c.starts < 0 ? 1000 : c.starts;
        pek::Crew crew(c.threads, startSome);
        const std::thread::id caller = std::this_thread::get_id();
        // two rounds, the second of which would start no thread the first could not
        for (size_t n : {size_t{200}, size_t{500}}) {
            std::vector<std::atomic<int>> runs(n);
            std::vector<std::atomic<bool>> busy(c.threads);
            std::atomic<bool> sharedSeat{false}, seatOutOfRange{false};
            std::vector<std::thread::id> ranOn(n);
            crew.run(n, [&](size_t i, unsigned seat) {
                if (seat >= c.threads) {
                    seatOutOfRange = true;
                    return;
                }
                if (busy[seat].exchange(true))
                    sharedSeat = true;
                ++runs[i];
                ranOn[i] = std::this_thread::get_id();
                busy[seat] = false;
            });
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(runs[i], 1) << "task " << i;
            EXPECT_FALSE(sharedSeat);
            EXPECT_FALSE(seatOutOfRange);
            std::set<std::thread::id> threads(ranOn.begin(), ranOn.end());
            EXPECT_LE(threads.size(), c.mostThreads);
            if (c.mostThreads == 1) {
                EXPECT_EQ(*threads.begin(), caller);
            }
        }
    }
}

TEST(Crew, TheLowestTaskThatThrewIsRethrown)
{
    for (int starts : {0, 1000}) {
        SCOPED_TRACE(starts);
        startsLeft = starts;
        pek::Crew crew(4, startSome);
        std::vector<std::atomic<int>> runs(100);
        try {
            crew.run(runs.size(), [&](size_t i, unsigned) {
                ++runs[i];
                if (i == 70 || i == 30)
                    throw std::runtime_error(std::to_string(i));
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "30");
        }
        for (const std::atomic<int>& r : runs)
            EXPECT_EQ(r, 1);  // the tasks after a throw run all the same
    }
}
