// SPDX-License-Identifier: MIT
// Private: the filling reading of a block, what it fills with, and where it leaves what file
// order settles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "internal.h"
#include "lexer.h"
#include "scratch.h"

namespace pek {

// A group and the triangles counted for it so far.
struct NamedGroup {
    PEKgroup* group;
    uint64_t size;
};

// Looks a string up by a string_view without making a string of it.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// The model's names, as the filling pass looks them up.
struct Names {
    std::unordered_map<std::string, NamedGroup, NameHash, std::equal_to<>> groups;
    std::unordered_map<std::string_view, GLuint> materials;  // the lowest index of each name
};

// Where one block's filling goes, and what it leaves to be settled in file order.
struct BlockFill {
    // the next free slot of each array at the block's start, and one past the block's last
    GLuint vertex = 1, normal = 1, texcoord = 1, triangle = 0;
    GLuint vertexEnd = 1, normalEnd = 1, texcoordEnd = 1, triangleEnd = 0;
    GLuint line = 0, point = 0, lineEnd = 0, pointEnd = 0;
    PEKgroup* group = nullptr;  // current at the block's start
    GLuint startMaterial = 0;   // the material current at the block's start, which its first faces take
    GLuint startSmoothing = 0;  // and the smoothing group
    // each group's next free entry and one past the block's last, for the groups the block fills
    std::unordered_map<PEKgroup*, std::pair<GLuint, GLuint>> lists;

    // Material assignments in file order; inherited stands for the material current at the block's start.
    static constexpr int64_t inherited = -1;
    ScratchVector<std::pair<PEKgroup*, int64_t>> materials;
    int64_t material = inherited;          // current at the block's end
    ScratchVector<ScratchString> missing;  // names the material table lacks, in file order
    // The colours of the block's v lines that give one (r g b after x y z), in file order: only
    // the filling reads the numbers, so the colour array is made once every block has been filled.
    struct Colour {
        GLuint vertex;
        GLfloat rgb[3];
    };
    ScratchVector<Colour> colours;
    bool changed = false;  // the filling met other statements than counting did
    uint64_t skipped = 0;  // the unknown statements counting passed over, which the filling passes over too

    // What the filling finds goes into memory from scratch.
    void keepIn(Scratch* scratch)
    {
        materials = decltype(materials)(ScratchAllocator<char>(scratch));
        missing = decltype(missing)(ScratchAllocator<char>(scratch));
        colours = decltype(colours)(ScratchAllocator<char>(scratch));
    }
};

class Settler;
struct LoadSettings;

// Reads the whole source from the lexer's position in one pass, into arrays that grow as it
// stores and are trimmed to their size at its end: the model, groups, objects, libraries and
// failures as counting, settling and filling one block give them, the materials assigned left
// in fill as the filling leaves them. Counts above limit are a failure.
void readInOnePass(Lexer& lexer, Settler& settler, PEKmodel* model, uint64_t limit, const LoadSettings& settings,
                   BlockFill& fill);

// Fills the model's arrays with the statements from the lexer's position up to stop, which
// counting found; stores only inside the block's own ranges, and marks the fill changed where
// the statements are not those counted.
void fillBlock(Lexer& lexer, uint64_t stop, const Names& names, PEKmodel* model, BlockFill& fill);

}  // namespace pek
