// SPDX-License-Identifier: MIT
// Private: failures and their messages: the one way from an exception to the line a load fails with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal.h"
#include "lexer.h"

namespace pek {

extern const char outOfMemory[];

// "pekReadOBJ() failed: can't read data file "model.obj": reason." for reader pekReadOBJ and
// source "data file".
std::string readFailure(const char* reader, const char* source, const std::string& filename, const ReadError& error);

// "pekReadOBJ() failed: a name longer than 65536 bytes in "model.obj"." for reader pekReadOBJ.
Failure nameTooLong(const char* reader, const std::string& filename);

// "pekFirstPass(): Unknown token "vw"." for a v-keyword of no element; on stdout.
Failure unknownToken(std::string_view word);

// "pekReadOBJ() failed: too many vertices in "model.obj" (more than 100)." for what "vertices".
[[noreturn, gnu::cold, gnu::noinline]] void throwTooMany(const char* what, const char* filename, uint64_t limit);

// A name a statement of filename gives; one too long is refused (nameTooLong).
inline std::string_view checkedName(std::string_view name, const char* filename)
{
    if (name.size() > nameLimit)
        throw nameTooLong("pekReadOBJ", filename);
    return name;
}

// What the exception being handled means to a load of filename.
struct Caught {
    Failure failure;
    bool ofTheReading = false;  // a read error or out of memory, not a fault of the text
};

// The Failure that the exception being handled is, or stands for: a ReadError, OutOfMemory and
// std::bad_alloc become their pekReadOBJ() lines. Rethrows any other exception.
// Only inside a catch block.
Caught caughtFailure(const char* filename);

// At an entry point that C calls: the line of the exception being handled, by caughtFailure, and
// whether it belongs on stdout; out of memory for any other exception, or when building the line
// fails. The line stays in held, or is outOfMemory itself; either way it ends in a NUL.
// Only inside a catch block.
std::string_view failureLine(const char* filename, std::string& held, bool& onStdout) noexcept;

}  // namespace pek
