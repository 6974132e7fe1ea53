// The threads of one load: starting them with small stacks, rounds of tasks, the waits between.
#include "crew.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <unistd.h>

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

// Thread attributes with the workers' stack size, or the defaults where that cannot be set.
class Attributes {
public:
    Attributes()
    {
        if (pthread_attr_init(&attr_) != 0)
            return;
        made_ = true;
        long least = sysconf(_SC_THREAD_STACK_MIN);
        pthread_attr_setstacksize(&attr_, std::max(Crew::stackSize, least > 0 ? static_cast<size_t>(least) : 0));
    }
    ~Attributes()
    {
        if (made_)
            pthread_attr_destroy(&attr_);
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    const pthread_attr_t* get() const { return made_ ? &attr_ : nullptr; }

private:
    pthread_attr_t attr_;
    bool made_ = false;
};

} // namespace

Crew::Crew(unsigned threads, ThreadStarter start) : threads_(std::max(threads, 1u)), start_(start) {}

Crew::~Crew()
{
    stop_.store(true, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (Worker& worker : workers_)
        pthread_join(worker.thread, nullptr);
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
    Attributes attributes;
    while (workers_.size() + 1 < wanted) {
        Worker& w = workers_.emplace_back(Worker{this, static_cast<unsigned>(workers_.size() + 1), generation - 1, {}});
        if (start_(&w.thread, attributes.get(), serve, &w) != 0) {
            // out of threads or of memory for a stack: those started and this thread do the tasks
            workers_.pop_back();
            full_ = true;
            return;
        }
    }
    full_ = workers_.size() + 1 >= threads_;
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

} // namespace pek
