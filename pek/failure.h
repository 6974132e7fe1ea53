// Private: the messages of the failures that are no fault of the text: reading and memory.
#pragma once

#include <string>

#include "text.h"

namespace pek {

extern const char outOfMemory[];

// "pekReadOBJ() failed: can't read data file "model.obj": reason."
std::string readFailure(const char* filename, const ReadError& error);

} // namespace pek
