// Private: the messages of failures that more than one reader gives.
#pragma once

#include <string>

#include "internal.h"
#include "lexer.h"

namespace pek {

extern const char outOfMemory[];

// "pekReadOBJ() failed: can't read data file "model.obj": reason."
std::string readFailure(const char* filename, const ReadError& error);

// "pekReadOBJ() failed: a name longer than 65536 bytes in "model.obj"." for reader pekReadOBJ.
Failure nameTooLong(const char* reader, const std::string& filename);

} // namespace pek
