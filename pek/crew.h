// SPDX-License-Identifier: MIT
// Private: the threads of one load, which run rounds of tasks beside the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include <pthread.h>

namespace pek {

// Starts a thread as pthread_create does; tests pass one that fails.
using ThreadStarter = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// The threads of one load. They start in its first round and stay for the next, so that the
// filling pass pays for no thread the counting pass has started already (each costs tens of
// microseconds here), and all are joined when the crew ends, also when the load fails. A round
// runs every task on them and on the calling thread; a thread that cannot be started leaves its
// tasks to the others, down to the calling thread alone.
class Crew {
public:
    // At most threads threads, the calling one among them.
    explicit Crew(unsigned threads, ThreadStarter start = pthread_create);
    ~Crew();
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // Runs task(i, seat) for each i below n, once, and returns when every task has run and every
    // worker has left the round; then rethrows the exception of the lowest task that threw, if
    // any. The seat is below threads(), 0 on the calling thread: tasks that run at the same time
    // have seats of their own, for memory the caller keeps for each.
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

    // The seats there may be: the calling thread and the workers it may start.
    unsigned threads() const { return threads_; }

    // The stack each worker is given. The deepest a worker went in the tests and on the shared
    // models was 15 KiB, and 25 KiB under ASan, a thrown failure included; the 8 MiB that threads get
    // by default would count against an address-space limit for each worker. The crew maps the
    // stacks itself and unmaps them when it ends: glibc would keep the stacks of joined threads
    // mapped, up to 40 MiB of them, for threads to come.
    static constexpr size_t stackSize = 256 << 10;

private:
    struct Round {
        size_t n = 0;
        void* task = nullptr;
        void (*call)(void*, size_t, unsigned) = nullptr;
        std::exception_ptr* errors = nullptr;
    };

    struct Worker {
        Crew* crew;
        unsigned seat;
        uint64_t seen;  // the last generation it served or was started after
        pthread_t thread;
        void* stack;  // the mapping, a guard page at its low end
    };

    void play(const Round& round);
    void startWorkers(size_t wanted, uint64_t generation) noexcept;
    void work(unsigned seat) noexcept;
    static void* serve(void* worker) noexcept;

    const unsigned threads_;
    const ThreadStarter start_;
    bool full_ = false;  // no more workers will be started: there are enough, or one failed to start
    Round round_;        // written only while every worker waits for the next generation
    std::atomic<size_t> next_{0}, left_{0};
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    std::vector<Worker> workers_;  // reserved once, so that a worker's record never moves
};

}  // namespace pek
