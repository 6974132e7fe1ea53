// SPDX-License-Identifier: MIT
// Private: settling the counted blocks in file order: groups, libraries, prefix places and the
// model's arrays, then the materials the fillings assigned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "counting.h"
#include "filling.h"
#include "input.h"
#include "internal.h"
#include "mtlreader.h"
#include "settings.h"

namespace pek {

// Settles the counted blocks in file order: creates the groups and sizes them, places the objects,
// reads each material library once into one table and installs it, then allocates the model's
// arrays. Throws the
// failure that a sequential read meets first; keeps the warnings it meets until report().
class Settler {
public:
    Settler(PEKmodel* model, const Opener& opener, uint64_t limit, const LoadSettings& settings);

    // The block's place: the current group and every group's size so far are where it starts.
    void block(const BlockCount& count, BlockFill& fill);
    void allocate(uint64_t vertices, uint64_t normals, uint64_t texcoords, uint64_t triangles, uint64_t lines,
                  uint64_t points);
    const Names& names() const { return names_; }
    // The material and smoothing group each block's faces start with: those of the last use and
    // smoothing statement before the block, in file order. After allocate, which installs the
    // table the names are found in.
    void startStates(const std::vector<BlockCount>& counts, std::vector<BlockFill>& fills) const;
    // Adds the unknown statements a reading passed over, in file order.
    void skipped(const SkippedStatements& skipped);
    // Prints the warnings met so far, once the read has succeeded, and forgets them.
    void report();

    // A reading that stores as it reads settles each statement as it meets it, with these:
    // the group of that name, made when it is new;
    NamedGroup& group(std::string_view name);
    // an object starting at the triangle first;
    void object(std::string_view name, uint64_t first);
    // the material libraries an mtllib statement's line names, each read into the table when it
    // is new to the load;
    void library(std::string_view line);
    // and at the end, the table and the objects, as allocate settles them (library() keeps the names).
    void finish(uint64_t triangles);

private:
    void touch(NamedGroup& g, BlockFill& fill);

    PEKmodel* model_;
    const Opener& opener_;
    uint64_t limit_;
    const LoadSettings& settings_;
    NamedGroup* current_ = nullptr;
    // each object's name and first triangle, in file order, until allocate gives them to the model
    std::vector<std::pair<std::string, uint64_t>> objects_;
    std::vector<NamedGroup*> touched_;  // the groups the block being settled fills
    LibraryCache libraries_;
    MaterialTable materials_;  // every library's, from the first named on
    GLuint named_ = 0;         // the materials of the table that names_ holds
    Names names_;
    Warnings warnings_;
    SkippedStatements skipped_;
};

// Applies the blocks' material assignments and prints their missing-material lines, in file order.
void settleMaterials(const std::vector<BlockFill>& fills);

// Makes the colour array when any v line gave a colour: white for each vertex given none.
void settleColours(PEKmodel* model, const std::vector<BlockFill>& fills);

}  // namespace pek
