// SPDX-License-Identifier: MIT
// Private: the process's workers, asleep between loads, and the crew each load borrows of them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include <pthread.h>

namespace pek {

// The name a worker's thread is given, as /proc/PID/task/TID/comm shows it.
inline constexpr char workerName[] = "pek worker";

// Starts a thread as pthread_create does; tests pass one that fails.
using ThreadStarter = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// A word that threads wait on until it changes: spinning first for as long as the caller says,
// then asleep in the kernel (a futex), off the CPU, until a thread that changed it wakes them.
// Whoever changes the word does so with a sequentially consistent operation, then calls wake().
class Signal {
public:
    // Returns the word once it differs from value, read with acquire.
    uint32_t awaitChange(uint32_t value, std::chrono::nanoseconds spin) noexcept;
    // Wakes the threads asleep on the word, if any (a system call only then).
    void wake() noexcept;

    std::atomic<uint32_t> word{0};

private:
    std::atomic<uint32_t> sleepers_{0};
};

class Crew;

// The workers of the process, which loads that run at once share. A load's crew hires idle ones
// (and starts more when none is idle) for as long as it runs, and gives them back when it ends;
// between loads they sleep. How many a load hires is its ThreadLease's business, so that all the
// workers busy with loads, and the loads' calling threads, are no more than the CPUs. A worker
// keeps its stack between loads (the pages it touched, some tens of KiB) and nothing else: the
// memory a load reads with is the load's. The process's pool joins its workers when the library
// is unloaded or the process exits; a forked child forgets the parent's (they are not its
// threads) and starts its own.
class Pool {
public:
    constexpr explicit Pool(ThreadStarter starter = pthread_create) : start_(starter) {}
    ~Pool() { shutdown(); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // The pool that loads share.
    static Pool& process();

    // Joins every worker, once the loads that hired them have ended; none is started after.
    void shutdown() noexcept;

    // The workers started and not yet joined.
    unsigned workers();

    // The stack each worker is given. The deepest a worker went in the tests and on the shared
    // models was 15 KiB, and 25 KiB under ASan, a thrown failure included; the 8 MiB that threads get
    // by default would count against an address-space limit for each worker. The pool maps the
    // stacks itself and unmaps them when it joins: glibc would keep the stacks of joined threads
    // mapped, up to 40 MiB of them, for threads to come.
    static constexpr size_t stackSize = 256 << 10;

private:
    friend class Crew;
    struct Worker;

    // Offers up to wanted workers to crew, at seats from firstSeat on, to join the rounds after
    // generation seen; writes them to hired and returns how many it could offer.
    size_t hire(Crew& crew, Worker** hired, size_t wanted, unsigned firstSeat, uint32_t seen) noexcept;
    Worker* startWorker(Crew& crew, unsigned seat, uint32_t seen) noexcept;
    // Takes the workers back, each of which has left its crew.
    void giveBack(Worker* const* workers, size_t n) noexcept;
    static void* serve(void* worker) noexcept;

    const ThreadStarter start_;
    std::mutex mutex_;  // guards the lists, the count and closed_
    Worker* idle_ = nullptr;
    Worker* all_ = nullptr;
    unsigned count_ = 0;
    bool closed_ = false;
    static const int forkHandlers_;
};

// The workers of one load, hired from a pool in its first round and kept for the next, so that
// the filling pass finds the threads the counting pass had; all leave the crew when it ends,
// also when the load fails. A round runs every task on them and on the calling thread; a worker
// that cannot be had leaves its tasks to the others, down to the calling thread alone.
class Crew {
public:
    // At most threads threads, the calling one among them.
    explicit Crew(unsigned threads, Pool& pool = Pool::process());
    ~Crew();
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // Runs task(i, seat) for each i below n, once, and returns when every task has run and no
    // worker is in the round any more; then rethrows the exception of the lowest task that threw,
    // if any. The seat is below threads(), 0 on the calling thread: tasks that run at the same
    // time have seats of their own, for memory the caller keeps for each.
    template <class Task>
    void run(size_t n, Task&& task)
    {
        std::vector<std::exception_ptr> errors(n);
        play(Round{n, &task, [](void* t, size_t i, unsigned seat) { (*static_cast<Task*>(t))(i, seat); },
                   errors.data()});
        for (const std::exception_ptr& error : errors)
            if (error)
                std::rethrow_exception(error);
    }

    // The seats there may be: the calling thread and the workers it may hire.
    unsigned threads() const { return threads_; }

private:
    friend class Pool;

    struct Round {
        size_t n = 0;
        void* task = nullptr;
        void (*call)(void*, size_t, unsigned) = nullptr;
        std::exception_ptr* errors = nullptr;
    };

    void play(const Round& round);
    void hire(size_t wanted, uint32_t generation) noexcept;
    void work(unsigned seat) noexcept;
    bool enter() noexcept;
    void leave() noexcept;
    // A hired worker's part: the rounds after generation seen, until the crew ends.
    void serve(unsigned seat, uint32_t seen) noexcept;

    Pool& pool_;
    const unsigned threads_;
    bool full_ = false;  // no more workers will be hired: there are enough, or one could not be had
    Round round_;        // written only while no worker is in a round
    std::atomic<size_t> next_{0};
    Signal generation_;  // a round has begun, or the crew ends (stop_)
    Signal gate_;        // the workers in the round, and closed once every task is taken
    std::atomic<bool> stop_{false};
    std::vector<Pool::Worker*> workers_;  // reserved once, so that hiring allocates nothing more
};

}  // namespace pek
