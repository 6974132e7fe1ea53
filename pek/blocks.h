// SPDX-License-Identifier: MIT
// Private: reading a model in one block or many, on the calling thread or the crew's.
#pragma once

#include <cstdint>

#include "input.h"
#include "internal.h"
#include "lexer.h"
#include "settings.h"

namespace pek {

// The threads a load uses when the caller leaves the choice to the library: pekSetThreads's
// number, else PEK_THREADS, else usableCpus().
unsigned defaultThreads();

// Counts and fills the model from the lexer's source, in parallel blocks when that pays; on the
// calling thread alone when threads or memory for them cannot be had.
void readModel(PEKmodel* model, Lexer& lexer, const Opener& opener, uint64_t limit, const LoadSettings& settings);

}  // namespace pek
