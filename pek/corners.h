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

// Makes the two work arrays of a vertex-normal operation: normals, one per corner at most after
// slot 0 (which is zero; the others are written before they are read), and one PerCorner for each
// corner of the longest list. Out of memory: operation's failure line, exit status 1.
template <class PerCorner>
void makeNormalsWork(const char* operation, size_t corners, const CornerLists& lists,
                     std::unique_ptr<GLfloat[]>& normals, std::unique_ptr<PerCorner[]>& perCorner)
{
    orExit(operation, [&] {
        normals.reset(new GLfloat[3 * (corners + 1)]);
        perCorner.reset(new PerCorner[lists.longest ? lists.longest : 1]);
    });
    normals[0] = normals[1] = normals[2] = 0.0f;
}

// Prints operation's "vertex w/o a triangle" line once for each of unused vertices.
void reportUnused(const char* operation, GLuint unused);

}  // namespace pek
