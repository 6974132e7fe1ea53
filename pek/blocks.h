// Private: reading a model in one block or many, on the calling thread or the crew's.
#pragma once

#include <cstdint>

#include "internal.h"
#include "text.h"

namespace pek {

// Counts and fills the model from the lexer's source, in parallel blocks when that pays; on the
// calling thread alone when threads or memory for them cannot be had.
void readModel(PEKmodel* model, Lexer& lexer, const Opener& opener, uint64_t limit, Parallel parallel);

} // namespace pek
