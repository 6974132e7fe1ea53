// SPDX-License-Identifier: MIT
// The threads of one load: starting them with small stacks, rounds of tasks, the waits between.
#include "crew.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <sys/mman.h>

namespace pek {

namespace {

constexpr std::chrono::microseconds polling{1000};

// Waits until done(value) holds, and returns that value. It polls for a while first, since a
// thread that sleeps here takes tens of microseconds to wake, longer than the settling between
// the passes usually lasts; and it yields as it polls, since a worker just started or woken may
// be waiting for this very CPU (polling with a pause instead held such loads up by 2 ms).
template <class T, class Done>
T awaitChange(const std::atomic<T>& value, Done done)
{
    T now;
    auto until = std::chrono::steady_clock::now() + polling;
    for (unsigned i = 1; !done(now = value.load(std::memory_order_acquire)); ++i) {
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until)
            break;
        std::this_thread::yield();
    }
    while (!done(now)) {
        value.wait(now, std::memory_order_acquire);
        now = value.load(std::memory_order_acquire);
    }
    return now;
}

constexpr size_t guard = 4096;

// A worker's stack, mapped with a guard page below it so that an overflow faults; null when
// there is no memory for it.
void* mapStack()
{
    void* p = ::mmap(nullptr, guard + Crew::stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                     -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    if (::mprotect(p, guard, PROT_NONE) != 0) {
        ::munmap(p, guard + Crew::stackSize);
        return nullptr;
    }
    return p;
}

void unmapStack(void* p)
{
    ::munmap(p, guard + Crew::stackSize);
}

}  // namespace

Crew::Crew(unsigned threads, ThreadStarter start) : threads_(std::max(threads, 1u)), start_(start) {}

Crew::~Crew()
{
    stop_.store(true, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (Worker& worker : workers_) {
        pthread_join(worker.thread, nullptr);
        unmapStack(worker.stack);
    }
}

void Crew::play(const Round& round)
{
    round_ = round;
    next_.store(0, std::memory_order_relaxed);
    left_.store(0, std::memory_order_relaxed);
    uint64_t generation = generation_.fetch_add(1, std::memory_order_release) + 1;
    generation_.notify_all();
    startWorkers(std::min<size_t>(threads_, round.n), generation);
    work(0);
    const size_t all = workers_.size();
    awaitChange(left_, [&](size_t left) { return left == all; });
}

// Workers start in the first round that has tasks for them, each of which joins it at once.
void Crew::startWorkers(size_t wanted, uint64_t generation) noexcept
{
    if (full_ || workers_.size() + 1 >= wanted)
        return;
    try {
        workers_.reserve(threads_ - 1);
    } catch (...) {
        full_ = true;  // no room even for the records: this thread does the tasks
        return;
    }
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        full_ = true;
        return;
    }
    while (workers_.size() + 1 < wanted) {
        // out of threads or of memory for a stack: those started and this thread do the tasks
        void* stack = mapStack();
        if (!stack || pthread_attr_setstack(&attributes, static_cast<char*>(stack) + guard, stackSize) != 0) {
            if (stack)
                unmapStack(stack);
            full_ = true;
            break;
        }
        const unsigned seat = static_cast<unsigned>(workers_.size() + 1);
        Worker& w = workers_.emplace_back(Worker{this, seat, generation - 1, {}, stack});
        if (start_(&w.thread, &attributes, serve, &w) != 0) {
            workers_.pop_back();
            unmapStack(stack);
            full_ = true;
            break;
        }
    }
    pthread_attr_destroy(&attributes);
    full_ = full_ || workers_.size() + 1 >= threads_;
}

void Crew::work(unsigned seat) noexcept
{
    for (size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < round_.n;) {
        try {
            round_.call(round_.task, i, seat);
        } catch (...) {
            round_.errors[i] = std::current_exception();
        }
    }
}

void* Crew::serve(void* worker) noexcept
{
    Worker& w = *static_cast<Worker*>(worker);
    Crew& crew = *w.crew;
    for (;;) {
        uint64_t now = awaitChange(crew.generation_, [&](uint64_t g) { return g != w.seen; });
        if (crew.stop_.load(std::memory_order_relaxed))
            return nullptr;
        w.seen = now;
        crew.work(w.seat);
        crew.left_.fetch_add(1, std::memory_order_release);
        crew.left_.notify_one();
    }
}

}  // namespace pek
