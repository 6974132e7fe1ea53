// SPDX-License-Identifier: MIT
// The process's workers: starting them with small stacks, lending them to loads, the waits
// between rounds and between loads, and their end at unloading and in a forked child.
#include "crew.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <new>

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pek {

namespace {

// How long a hired worker spins for the next round, and the calling thread for the last tasks of
// one, before sleeping: a thread asleep takes tens of microseconds to wake (more on an idle
// virtual machine), while the settling between the passes takes 5 to 15 (the shared models on 15
// threads) and a block's task up to a few hundred. A spinning thread holds a CPU that its load's
// lease counts as busy, so it takes none from another load; longer spins only burn CPUs that
// other processes may want (spins of 1 ms cost the bunny's loads 2 ms on a loaded machine).
constexpr std::chrono::microseconds betweenRounds{50}, lastTasks{100};

constexpr uint32_t closed = 1u << 31;  // in the gate: every task of the round is taken

// A worker's job: between loads idle, offered to a crew, serving it, or to quit.
enum : uint32_t { idle, offered, serving, quit };

inline void pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

long futex(std::atomic<uint32_t>& word, int op, uint32_t value) noexcept
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op | FUTEX_PRIVATE_FLAG, value, nullptr, nullptr,
                     0);
}

constexpr size_t page = 4096, guard = page;
// below the stack a guard page, so that an overflow faults; above it a page for the worker's record
constexpr size_t mappingSize = guard + Pool::stackSize + page;

}  // namespace

uint32_t Signal::awaitChange(uint32_t value, std::chrono::nanoseconds spin) noexcept
{
    uint32_t now = word.load(std::memory_order_acquire);
    if (now != value)
        return now;
    if (spin.count() > 0) {
        const auto until = std::chrono::steady_clock::now() + spin;
        for (unsigned i = 1;; ++i) {
            pause();
            if ((now = word.load(std::memory_order_acquire)) != value)
                return now;
            if (i % 64 == 0 && std::chrono::steady_clock::now() > until)
                break;
        }
    }
    for (;;) {
        // counted before the word is read again, so that a thread that changes the word after that
        // read sees this one among the sleepers and wakes it
        sleepers_.fetch_add(1);
        if (word.load() == value)
            futex(word, FUTEX_WAIT, value);
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
        if ((now = word.load(std::memory_order_acquire)) != value)
            return now;
    }
}

void Signal::wake() noexcept
{
    if (sleepers_.load() != 0)
        futex(word, FUTEX_WAKE, INT_MAX);
}

struct Pool::Worker {
    Signal job;
    Crew* crew = nullptr;  // the crew, seat and round it is offered for, written before the offer
    unsigned seat = 0;
    uint32_t seen = 0;
    Worker* nextIdle = nullptr;
    Worker* nextAll = nullptr;
    pthread_t thread{};
    void* mapping;  // the guard page, the stack and this record
};

namespace {

// The pool of the process. Its members need no constructor run, so that a load in a static
// destructor after the pool's own still finds a pool, closed, and reads on its calling thread.
constinit Pool processPool;

}  // namespace

// The threads of a forked child are the one that forked: the parent's workers are not there,
// and their records and stacks are copies the child lets go of. Taking the mutex before the fork
// keeps the lists whole in the child.
const int Pool::forkHandlers_ = pthread_atfork([] { processPool.mutex_.lock(); }, [] { processPool.mutex_.unlock(); },
                                               [] {
                                                   Pool& p = processPool;
                                                   for (Worker* w = p.all_; w;) {
                                                       Worker* next = w->nextAll;
                                                       ::munmap(w->mapping, mappingSize);
                                                       w = next;
                                                   }
                                                   p.all_ = p.idle_ = nullptr;
                                                   p.count_ = 0;
                                                   p.mutex_.unlock();
                                               });

Pool& Pool::process()
{
    return processPool;
}

unsigned Pool::workers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

void Pool::shutdown() noexcept
{
    Worker* all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        all = all_;
        all_ = idle_ = nullptr;
        count_ = 0;
    }
    for (Worker* w = all; w;) {
        Worker* next = w->nextAll;
        // a load that hired it gives it back when it ends
        for (uint32_t job = idle; !w->job.word.compare_exchange_strong(job, quit); job = idle)
            w->job.awaitChange(job, std::chrono::nanoseconds(0));
        w->job.wake();
        pthread_join(w->thread, nullptr);
        ::munmap(w->mapping, mappingSize);
        w = next;
    }
}

size_t Pool::hire(Crew& crew, Worker** hired, size_t wanted, unsigned firstSeat, uint32_t seen) noexcept
{
    size_t got = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
            return 0;
        for (; got < wanted && idle_; ++got) {
            hired[got] = idle_;
            idle_ = idle_->nextIdle;
        }
    }
    for (size_t i = 0; i < got; ++i) {
        Worker& w = *hired[i];
        w.crew = &crew;
        w.seat = firstSeat + static_cast<unsigned>(i);
        w.seen = seen;
        w.job.word.store(offered);
        w.job.wake();
    }
    // out of threads or of memory for a stack: those had and the calling thread do the tasks
    for (; got < wanted; ++got)
        if (!(hired[got] = startWorker(crew, firstSeat + static_cast<unsigned>(got), seen)))
            break;
    return got;
}

Pool::Worker* Pool::startWorker(Crew& crew, unsigned seat, uint32_t seen) noexcept
{
    void* p = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    static_assert(sizeof(Worker) <= page && alignof(Worker) <= page);
    char* stack = static_cast<char*>(p) + guard;
    Worker* w = new (stack + stackSize) Worker{};
    w->crew = &crew;
    w->seat = seat;
    w->seen = seen;
    w->mapping = p;
    w->job.word.store(offered, std::memory_order_relaxed);
    pthread_attr_t attributes;
    bool started = false;
    if (::mprotect(p, guard, PROT_NONE) == 0 && pthread_attr_init(&attributes) == 0) {
        // a worker takes no signal meant for the application's threads; a fault it causes is its own
        sigset_t all, before;
        sigfillset(&all);
        for (int sync : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP})
            sigdelset(&all, sync);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        started =
            pthread_attr_setstack(&attributes, stack, stackSize) == 0 && start_(&w->thread, &attributes, serve, w) == 0;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        ::munmap(p, mappingSize);
        return nullptr;
    }
    pthread_setname_np(w->thread, workerName);  // what top and a debugger show
    std::lock_guard<std::mutex> lock(mutex_);
    w->nextAll = all_;
    all_ = w;
    ++count_;
    return w;
}

void Pool::giveBack(Worker* const* workers, size_t n) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < n; ++i) {
        workers[i]->nextIdle = idle_;
        idle_ = workers[i];
    }
}

void* Pool::serve(void* worker) noexcept
{
    Worker& w = *static_cast<Worker*>(worker);
    for (uint32_t job = w.job.word.load(std::memory_order_acquire);;) {
        // asleep from the start: an idle worker takes no CPU
        while (job == idle)
            job = w.job.awaitChange(idle, std::chrono::nanoseconds(0));
        if (job == quit)
            return nullptr;
        // the crew may have withdrawn the offer meanwhile
        if (w.job.word.compare_exchange_strong(job, serving)) {
            w.crew->serve(w.seat, w.seen);
            w.job.word.store(idle);  // the last this worker reads or writes of the crew
            w.job.wake();
            job = idle;
        }
    }
}

Crew::Crew(unsigned threads, Pool& pool) : pool_(pool), threads_(std::max(threads, 1u)) {}

Crew::~Crew()
{
    stop_.store(true, std::memory_order_relaxed);
    generation_.word.fetch_add(1);
    generation_.wake();
    for (Pool::Worker* w : workers_) {
        // an offer not yet taken is withdrawn; a worker that took it leaves once it sees the end
        uint32_t job = offered;
        if (!w->job.word.compare_exchange_strong(job, idle))
            while (job != idle)
                job = w->job.awaitChange(job, betweenRounds);
    }
    pool_.giveBack(workers_.data(), workers_.size());
}

void Crew::play(const Round& round)
{
    round_ = round;
    next_.store(0, std::memory_order_relaxed);
    gate_.word.store(0);  // open, after the round it lets in
    const uint32_t generation = generation_.word.fetch_add(1) + 1;
    generation_.wake();
    hire(std::min<size_t>(threads_, round.n), generation);
    work(0);
    for (uint32_t gate = gate_.word.fetch_or(closed); gate != closed;)
        gate = gate_.awaitChange(gate, lastTasks);
}

// Workers are hired in the first round that has tasks for them, each of which joins it at once.
void Crew::hire(size_t wanted, uint32_t generation) noexcept
{
    if (full_ || workers_.size() + 1 >= wanted)
        return;
    try {
        workers_.reserve(threads_ - 1);
    } catch (...) {
        full_ = true;  // no room even for the records: this thread does the tasks
        return;
    }
    const size_t had = workers_.size(), more = wanted - 1 - had;
    workers_.resize(had + more);
    const size_t got = pool_.hire(*this, workers_.data() + had, more, static_cast<unsigned>(had + 1), generation - 1);
    workers_.resize(had + got);
    full_ = got < more || workers_.size() + 1 >= threads_;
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

// A worker comes into a round only while it is open: one that wakes late, after every task was
// taken, is not waited for, and the calling thread rewrites the round only with nobody in it.
bool Crew::enter() noexcept
{
    uint32_t gate = gate_.word.load(std::memory_order_relaxed);
    do {
        if (gate & closed)
            return false;
    } while (!gate_.word.compare_exchange_weak(gate, gate + 1, std::memory_order_acquire, std::memory_order_relaxed));
    return true;
}

void Crew::leave() noexcept
{
    if (gate_.word.fetch_sub(1) == (closed | 1))
        gate_.wake();
}

void Crew::serve(unsigned seat, uint32_t seen) noexcept
{
    for (;;) {
        uint32_t now = generation_.awaitChange(seen, betweenRounds);
        if (stop_.load(std::memory_order_relaxed))
            return;
        seen = now;
        if (enter()) {
            work(seat);
            leave();
        }
    }
}

}  // namespace pek
