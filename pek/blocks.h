// SPDX-License-Identifier: MIT
// Private: reading a model in one block or many, on the calling thread or the crew's.
#pragma once

#include <cstdint>

#include "input.h"
#include "internal.h"
#include "lexer.h"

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

// The threads a load uses when the caller leaves the choice to the library: pekSetThreads's
// number, else PEK_THREADS, else usableCpus().
unsigned defaultThreads();

// Counts and fills the model from the lexer's source, in parallel blocks when that pays; on the
// calling thread alone when threads or memory for them cannot be had.
void readModel(PEKmodel* model, Lexer& lexer, const Opener& opener, uint64_t limit, Parallel parallel);

}  // namespace pek
