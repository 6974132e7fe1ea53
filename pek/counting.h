// SPDX-License-Identifier: MIT
// Private: the counting reading of a block, and what it finds: counts and the events that only
// file order settles.
#pragma once

#include <cstdint>

#include "internal.h"
#include "lexer.h"
#include "scratch.h"
#include "settings.h"

namespace pek {

// A statement that counting meets and that only file order settles: a group, an object or a
// material library, or the failure that ends the read.
struct Event {
    enum Kind { Group, Object, Library, Failed } kind;
    ScratchString text;         // the group's, object's or library's name, or the failure's message
    bool onStdout = false;      // where a failure's message belongs
    uint64_t triangles = 0;     // the block's triangles before the statement
    bool ofTheReading = false;  // a read error or out of memory, not a fault of the text
};

// What counting one block found. The block's statements start at first, the first statement
// at or after the block's stop at end (or end is the source's size).
struct BlockCount {
    BlockCount() = default;
    // With the events and their texts taken from scratch.
    explicit BlockCount(Scratch* scratch)
        : events(ScratchAllocator<Event>(scratch)), lastMaterial(ScratchAllocator<char>(scratch)), skipped(scratch)
    {
    }

    uint64_t first = 0, end = 0;
    uint64_t vertices = 0, normals = 0, texcoords = 0, triangles = 0, lines = 0, points = 0;
    ScratchVector<Event> events;
    // The name the block's last material use gives, which the next block's faces start with;
    // the filling resolves each use, so only the last one is kept here.
    bool usesMaterial = false;
    ScratchString lastMaterial;
    // Likewise the smoothing group its last smoothing statement sets.
    bool setsSmoothing = false;
    GLuint lastSmoothing = 0;
    SkippedStatements skipped;  // the unknown statements the settings let it pass over
    bool failed() const { return !events.empty() && events.back().kind == Event::Failed; }
    bool failedReading() const { return failed() && events.back().ofTheReading; }
};

// Counts the statements from the lexer's position on, up to the first that starts at or after
// stop. Counts above limit are a failure (limit is the block's own: the whole file's for a block
// that starts at the beginning). The failure, a read error and running out of memory among them,
// is recorded as the last event and never thrown, so that the statements before it are settled
// first, as a sequential read meets them.
void countBlock(Lexer& lexer, uint64_t stop, uint64_t limit, const char* pathname, const LoadSettings& settings,
                BlockCount& count);

}  // namespace pek
