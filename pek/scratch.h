// SPDX-License-Identifier: MIT
// Private: memory that a worker thread takes without malloc, given back all at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace pek {

// Memory for what one thread of a load keeps of its blocks (names, events, a lexer's spill),
// mapped from the system in growing chunks and given back all at once when the scratch ends.
// glibc gives each thread that calls malloc an arena of its own, which reserves 64 MiB of
// address space for the rest of the process: under an address-space limit, the workers' arenas
// would take what the model's arrays need. Used by one thread at a time.
class Scratch {
public:
    Scratch() = default;
    Scratch(Scratch&& other) noexcept : chunks_(other.chunks_), at_(other.at_), end_(other.end_)
    {
        other.chunks_ = nullptr;
        other.at_ = other.end_ = nullptr;
    }
    Scratch& operator=(Scratch&&) = delete;
    ~Scratch();

    // bytes at a multiple of align (a power of two, at most 16); throws std::bad_alloc when the
    // system has no memory to give.
    void* take(size_t bytes, size_t align);

private:
    struct Chunk;
    Chunk* chunks_ = nullptr;  // the newest first
    char* at_ = nullptr;       // the free part of the newest
    char* end_ = nullptr;
};

// Takes from a scratch, or from operator new without one. What it takes from a scratch is given
// back with the scratch, not one by one. It goes with a container's contents when they are moved,
// copied or swapped, so that a container made with a scratch and moved into place keeps it.
template <class T>
struct ScratchAllocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    ScratchAllocator() = default;
    explicit ScratchAllocator(Scratch* s) : scratch(s) {}
    template <class U>
    ScratchAllocator(const ScratchAllocator<U>& other) : scratch(other.scratch)
    {
    }

    T* allocate(size_t n)
    {
        if (!scratch)
            return std::allocator<T>().allocate(n);
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(scratch->take(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (!scratch)
            std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const ScratchAllocator<U>& other) const
    {
        return scratch == other.scratch;
    }

    Scratch* scratch = nullptr;
};

using ScratchString = std::basic_string<char, std::char_traits<char>, ScratchAllocator<char>>;
template <class T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;

}  // namespace pek
