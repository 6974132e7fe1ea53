// SPDX-License-Identifier: MIT
// Failures and their messages: the one way from an exception to the line a load fails with.
#include "failure.h"

#include <new>
#include <utility>

namespace pek {

// Builds the text of failures and sorts a caught exception into its line. failureLine goes through
// caughtFailure, which takes a Failure as it is and has readFailure word a read error. The
// out-of-memory line is a constant array, so giving it needs no allocation.
const char outOfMemory[] = "pekReadOBJ() failed: out of memory";

std::string readFailure(const char* reader, const char* source, const std::string& filename, const ReadError& error)
{
    return std::string(reader) + "() failed: can't read " + source + " \"" + filename + "\": " + error.reason + ".";
}

Failure nameTooLong(const char* reader, const std::string& filename)
{
    return Failure{std::string(reader) + "() failed: a name longer than " + std::to_string(nameLimit) + " bytes in \"" +
                   filename + "\"."};
}

Failure unknownToken(std::string_view word)
{
    return Failure{"pekFirstPass(): Unknown token \"" + std::string(cName(word)) + "\".", true};
}

void throwTooMany(const char* what, const char* filename, uint64_t limit)
{
    throw Failure{std::string("pekReadOBJ() failed: too many ") + what + " in \"" + filename + "\" (more than " +
                  std::to_string(limit) + ")."};
}

Caught caughtFailure(const char* filename)
{
    try {
        // Throws the current exception again so that the handlers below pick by its type; outside
        // a catch block this would end in std::terminate.
        throw;
    } catch (Failure& failure) {
        return Caught{std::move(failure)};
    } catch (const ReadError& error) {
        return Caught{Failure{readFailure("pekReadOBJ", "data file", filename, error)}, true};
    } catch (const OutOfMemory&) {
        return Caught{Failure{outOfMemory}, true};
    } catch (const std::bad_alloc&) {
        return Caught{Failure{outOfMemory}, true};
    }
}

std::string_view failureLine(const char* filename, std::string& held, bool& onStdout) noexcept
{
    // Set before anything can throw, so the fallback line goes with false.
    onStdout = false;
    try {
        Caught caught = caughtFailure(filename);
        // The caller's string outlives caught, so the view returned stays valid.
        held.swap(caught.failure.message);
        onStdout = caught.failure.onStdout;
        return held;
    } catch (...) {
    }
    return outOfMemory;
}

}  // namespace pek
