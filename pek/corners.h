// SPDX-License-Identifier: MIT
// Private: each vertex's triangle corners and the unused-vertex lines, which the vertex-normal operations share.
#pragma once

#include <memory>

#include "internal.h"

namespace pek {

// A corner's number, 3 * triangle + corner: it says which triangle and which of its corners.
using Corner = GLuint;

// Every vertex's corners in one block: vertex i's list is corners[first[i]] up to
// corners[first[i + 1]], from the last triangle that uses the vertex to the first.
struct CornerLists {
    std::unique_ptr<Corner[]> corners;
    std::unique_ptr<GLuint[]> first;  // numvertices + 3 entries, so that i + 2 has an end too
    GLuint longest = 0;               // the most corners any vertex has
};

// Builds the lists; a corner whose vertex index is outside the array joins no list and gets
// normal index 0. Out of memory, or more corners than a GLuint numbers: operation's failure
// line on standard error, exit status 1.
CornerLists buildCornerLists(PEKmodel* model, const char* operation);

// Prints operation's "vertex w/o a triangle" line once for each of unused vertices.
void reportUnused(const char* operation, GLuint unused);

}  // namespace pek
