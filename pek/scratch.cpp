// SPDX-License-Identifier: MIT
// Memory that a worker thread takes without malloc: chunks mapped from the system.
#include "scratch.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

namespace pek {

struct Scratch::Chunk {
    Chunk* next;
    size_t size;  // the whole mapping, this header included
};

namespace {

// The first chunk; each further one twice the one before, up to the largest, so that a growing
// vector, whose old copies stay until the end, takes few mappings, and a small request after
// large ones never maps much more than it needs.
constexpr size_t firstChunk = 64 << 10, largestChunk = 4 << 20;
constexpr size_t page = 4096;

}  // namespace

Scratch::~Scratch()
{
    for (Chunk* c = chunks_; c;) {
        Chunk* next = c->next;
        ::munmap(c, c->size);
        c = next;
    }
}

void* Scratch::take(size_t bytes, size_t align)
{
    auto aligned = [&](char* p) {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + align - 1) & ~(uintptr_t{align} - 1));
    };
    if (at_ && bytes <= static_cast<size_t>(end_ - aligned(at_))) {
        char* p = aligned(at_);
        at_ = p + bytes;
        return p;
    }
    constexpr size_t header = (sizeof(Chunk) + 15) / 16 * 16;
    if (bytes > SIZE_MAX / 2 - header - page)
        throw std::bad_alloc();
    size_t size = chunks_ ? std::clamp(2 * chunks_->size, firstChunk, largestChunk) : firstChunk;
    size = std::max(size, (header + bytes + page - 1) / page * page);
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    Chunk* chunk = static_cast<Chunk*>(mapped);
    chunk->next = chunks_;
    chunk->size = size;
    chunks_ = chunk;
    char* p = static_cast<char*>(mapped) + header;
    at_ = p + bytes;
    end_ = static_cast<char*>(mapped) + size;
    return p;
}

}  // namespace pek
