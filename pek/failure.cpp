// The messages of failures that more than one reader gives.
#include "failure.h"

namespace pek {

const char outOfMemory[] = "pekReadOBJ() failed: out of memory";

std::string readFailure(const char* filename, const ReadError& error)
{
    return std::string("pekReadOBJ() failed: can't read data file \"") + filename + "\": " + error.reason + ".";
}

Failure nameTooLong(const char* reader, const std::string& filename)
{
    return Failure{std::string(reader) + "() failed: a name longer than " + std::to_string(nameLimit) +
                   " bytes in \"" + filename + "\"."};
}

} // namespace pek
