// SPDX-License-Identifier: MIT
// Private: how one load reads (its options), and the decisions made from them that every reading shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal.h"
#include "lexer.h"
#include "scratch.h"

namespace pek {

// How a load reads its model: threads 0 for the setting of pekSetThreads (or PEK_THREADS, or the
// CPUs the process may run on), and the size of the blocks the file is cut into, 0 for the size
// that suits the file and the threads (an explicit size cuts even for one thread, which reads the
// blocks in turn). A read on the calling thread alone stores as it reads, in one pass, unless
// twoPass asks for it to count first and then fill, as each block is read. Every choice gives
// the same model and messages.
struct Parallel {
    unsigned threads = 0;
    uint64_t blockSize = 0;
    bool twoPass = false;
};

// Everything a caller may choose about one load; the defaults are pekLoadOBJ's.
struct LoadSettings {
    unsigned flags = 0;  // PEK_LOAD_*
    Parallel parallel;
    PEKprogressfunc progress = nullptr;
    void* progressContext = nullptr;

    bool has(unsigned flag) const { return (flags & flag) != 0; }
};

// The warnings a load meets, in file order; they are printed once the load has succeeded, so
// that a read begun again on fewer threads prints them once.
using Warnings = std::vector<std::string>;

// The unknown statements a reading skipped: how many, and the keyword of the first.
struct SkippedStatements {
    SkippedStatements() = default;
    explicit SkippedStatements(Scratch* scratch) : first(ScratchAllocator<char>(scratch)) {}
    uint64_t count = 0;
    ScratchString first;
};

// A statement of an unknown keyword, met by any reading that counts or grows the arrays: under
// PEK_LOAD_UNKNOWN_STATEMENT_WARNS its line is skipped and noted in skipped; else the load
// fails with "pekFirstPass(): Unknown token "WORD".", as it always has.
void unknownStatement(const LoadSettings& settings, std::string_view word, Lexer& lexer, SkippedStatements& skipped);

// The one line for the statements skipped in the model at pathname.
std::string skippedWarning(const SkippedStatements& skipped, const char* pathname);

// A failure's line made a warning's: "pekReadMTL() failed: ..." becomes "pekReadMTL() warning: ...".
std::string asWarning(std::string_view failure);

// Prints the warnings, each one line on standard error (or the message function).
void printWarnings(const Warnings& warnings);

// The share of a load's file read, given to the caller's progress function on the calling thread,
// and the load's cancellation when that function asks for it. The readings on other threads add
// what they read; the calling thread reports.
class Progress {
public:
    // total is what the load reads: its file's bytes, twice (counting, then filling).
    Progress(const LoadSettings& settings, const char* pathname, uint64_t total)
        : func_(settings.progress), context_(settings.progressContext), pathname_(pathname), total_(total)
    {
    }

    bool wanted() const { return func_ != nullptr; }
    // bytes more were read; on the calling thread (seat 0 of a crew), the share so far is reported.
    void advance(uint64_t bytes, bool callingThread);
    // Reports share on the calling thread when it exceeds the share reported last.
    void report(float share);
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // Throws the cancellation's failure when the caller cancelled.
    void check() const;
    // The file has been read: reports 1, and throws when the caller cancels then.
    void finish();

private:
    PEKprogressfunc func_;
    void* context_;
    const char* pathname_;
    uint64_t total_;
    std::atomic<uint64_t> done_{0};
    std::atomic<bool> cancelled_{false};
    float reported_ = 0.0f;
    bool finished_ = false;
};

}  // namespace pek
