// The messages of the failures that are no fault of the text: reading and memory.
#include "failure.h"

namespace pek {

const char outOfMemory[] = "pekReadOBJ() failed: out of memory";

std::string readFailure(const char* filename, const ReadError& error)
{
    return std::string("pekReadOBJ() failed: can't read data file \"") + filename + "\": " + error.reason + ".";
}

} // namespace pek
