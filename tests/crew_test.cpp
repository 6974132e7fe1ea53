// SPDX-License-Identifier: MIT
// The workers of loads: every task runs once, on the threads that could be had; a pool keeps its
// workers between crews and joins them when it shuts down.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>

#include "fixture.h"
#include "pek/cpus.h"
#include "pek/crew.h"

using namespace pektest;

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
        pek::Pool pool(startSome);
        pek::Crew crew(c.threads, pool);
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
        pek::Pool pool(startSome);
        pek::Crew crew(4, pool);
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

TEST(Crew, APoolKeepsItsWorkersForTheNextCrewAndJoinsThemWhenItShutsDown)
{
    ChildResult r = runChild([] {
        startsLeft = 1000;
        pek::Pool pool(startSome);
        // each crew runs two rounds; the workers are the pool's threads, started only when none is idle
        const struct {
            unsigned threads;
            unsigned workers;  // the pool's after the crew
        } steps[] = {{4, 3}, {4, 3}, {2, 3}, {8, 7}, {1, 7}, {8, 7}};
        for (const auto& step : steps) {
            std::atomic<int> ran{0};
            {
                pek::Crew crew(step.threads, pool);
                for (int round = 0; round < 2; ++round)
                    crew.run(64, [&](size_t, unsigned) { ++ran; });
            }
            std::printf("%u:%d %u %zu %d, ", step.threads, ran.load(), pool.workers(), workerThreads(),
                        1000 - startsLeft.load());
        }
        pool.shutdown();
        std::printf("shut down: %u, ", pool.workers());
        awaitWorkerThreads(0);
        // a crew of a pool that has shut down runs its tasks on the calling thread
        std::set<std::thread::id> ranOn;
        pek::Crew crew(4, pool);
        crew.run(16, [&](size_t, unsigned) { ranOn.insert(std::this_thread::get_id()); });
        std::printf("%zu %zu", ranOn.size(), workerThreads());
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4:128 3 3 3, 4:128 3 3 3, 2:128 3 3 3, 8:128 7 7 7, 1:128 7 7 7, 8:128 7 7 7, "
                     "shut down: 0, 1 0");
}

TEST(Crew, TheLibraryJoinsItsWorkersWhenItIsUnloaded)
{
    TempDir dir;
    std::string obj;
    for (int i = 0; i < 30000; ++i)  // past the size where a load starts workers
        obj += "v " + std::to_string(i) + " 0.5 1\nf 1 2 3\n";
    const std::string path = dir.write("m.obj", obj);
    ChildResult r = runChild([&] {
        void* library = dlopen(PEK_SHARED_READER, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::printf("%s", dlerror());
            return;
        }
        auto setThreads = reinterpret_cast<void (*)(unsigned)>(dlsym(library, "pekSetThreads"));
        auto load = reinterpret_cast<PEKmodel* (*)(const char*, char*, size_t)>(dlsym(library, "pekLoadOBJ"));
        auto remove = reinterpret_cast<void (*)(PEKmodel*)>(dlsym(library, "pekDelete"));
        setThreads(4);
        for (int i = 0; i < 2; ++i) {
            PEKmodel* m = load(path.c_str(), nullptr, 0);
            std::printf("%u %zu, ", m ? m->numtriangles : 0, workerThreads());
            remove(m);
        }
        dlclose(library);
        std::ifstream maps("/proc/self/maps");
        std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        if (text.find(PEK_SHARED_READER) != std::string::npos) {
            std::printf("still mapped");  // its destructors have not run: waiting would not end
            return;
        }
        awaitWorkerThreads(0);
        std::printf("unloaded");
    });
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string workers = std::to_string(std::min(3u, pek::usableCpus() - 1));
    EXPECT_EQ(r.out, "30000 " + workers + ", 30000 " + workers + ", unloaded");
}
