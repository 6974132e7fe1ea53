// SPDX-License-Identifier: MIT
// Private to the library: assertions, failures, checked allocation, the model's helpers and the limits on names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "pek.h"

#if defined(__GLIBC__)
// The C library's own assertion report, declared here because NDEBUG builds hide it.
extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line, const char* function) noexcept
    __attribute__((__noreturn__));
// Preconditions stay on in every build and report in the standard format under the name "pek".
#define PEK_ASSERT(expr) ((expr) ? static_cast<void>(0) : __assert_fail(#expr, "pek", __LINE__, __func__))
#else
#define PEK_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::pek::assertFailed(#expr, __LINE__, __func__))
#endif

// A function that is neither inlined nor judged by its body: GCC takes one that only calls cold
// functions for cold itself, and lays out what follows its calls as cold code too. Clang makes
// no such judgement.
#if defined(__clang__)
#define PEK_OPAQUE [[gnu::noinline]]
#else
#define PEK_OPAQUE [[gnu::noipa]]
#endif

namespace pek {

[[noreturn]] void assertFailed(const char* expr, unsigned line, const char* function);

// A load that cannot go on: the one-line message (no newline) and the stream it belongs on.
struct Failure {
    std::string message;
    bool onStdout = false;
};

// Thrown by the allocation helpers; each public operation turns it into its own message.
struct OutOfMemory {};

// Asks for huge pages under a large block, so that filling it takes few page faults.
void preferHugePages(void* p, size_t bytes);

// Zeroed array of n elements (at least one slot, so arrays are never null); throws on failure.
template <class T>
T* zalloc(size_t n)
{
    if (n == 0)
        n = 1;
    void* p = std::calloc(n, sizeof(T));
    if (!p)
        throw OutOfMemory{};
    preferHugePages(p, n * sizeof(T));
    return static_cast<T*>(p);
}

// Array of n elements left as they are, for arrays whose filling writes every element: zeroing
// them here would be one more pass over the memory, on one thread (calloc clears what malloc
// reuses). At least one slot, zeroed when n is 0; throws on failure.
template <class T>
T* allocate(size_t n)
{
    if (n == 0)
        return zalloc<T>(1);
    if (n > SIZE_MAX / sizeof(T))
        throw OutOfMemory{};
    void* p = std::malloc(n * sizeof(T));
    if (!p)
        throw OutOfMemory{};
    preferHugePages(p, n * sizeof(T));
    return static_cast<T*>(p);
}

// The array p (null for none) made n elements long, at least one, keeping what it held up to
// there: for arrays that grow as a reading stores into them, and are trimmed when it ends. A
// large block is its own mapping, which the kernel moves rather than copies (preferHugePages
// keeps it one). Throws on failure, p then left as it was.
template <class T>
T* reallocate(T* p, size_t n)
{
    if (n == 0)
        n = 1;
    if (n > SIZE_MAX / sizeof(T))
        throw OutOfMemory{};
    void* q = std::realloc(p, n * sizeof(T));
    if (!q)
        throw OutOfMemory{};
    preferHugePages(q, n * sizeof(T));
    return static_cast<T*>(q);
}

char* copyString(const char* s, size_t length);
inline char* copyString(const std::string& s)
{
    return copyString(s.data(), s.size());
}

// Gives the caller's message function, or else the stream, one line made of the pieces (no
// newline among them); allocates nothing for a line of under 512 bytes. Kind is PEK_MESSAGE_*.
void message(int kind, std::FILE* stream, std::initializer_list<std::string_view> pieces) noexcept;
// Whether a message function takes the messages now.
bool messagesToCaller() noexcept;

// Runs an operation that may run out of memory; on failure prints the operation's message, exits 1.
// Inside the library only allocation throws, so every exception is taken for running out of memory:
// none may leave a function that C calls.
template <class F>
auto orExit(const char* operation, F&& f) noexcept -> decltype(f())
{
    try {
        return f();
    } catch (...) {
    }
    message(PEK_MESSAGE_FAILURE, stderr, {operation, "() failed: out of memory"});
    std::exit(1);
}

// Frees count materials, their names and their maps' strings, and then the array (null is none).
void freeMaterials(PEKmaterial* materials, GLuint count);

// Frees all that the model holds but its pathname, and leaves it as a new model with that pathname.
void clearModel(PEKmodel* model);

// Puts a new group of that name at the head of the list without looking for an existing one.
PEKgroup* newGroup(PEKmodel* model, const char* name);

// The longest name a load takes, of a group, a material or a library: far beyond any that a
// tool writes or a person types (a path has at most 4096 bytes here), and small enough that a
// line naming one is held whole while it is read. A longer name fails the load in one line
// (nameTooLong) rather than be held however long it is.
constexpr size_t nameLimit = 64 * 1024;
// What the lexer holds of a line that gives a name: a name one byte past the limit, and the
// carriage return and newline after it.
constexpr size_t nameHeld = nameLimit + 2;

// Names stop at an embedded NUL, as the C strings that hold them do.
inline std::string_view cName(std::string_view s)
{
    size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// Prints the line for a material name that the table lacks.
void reportMissingMaterial(const char* name);

}  // namespace pek
