// SPDX-License-Identifier: MIT
// Private: what the vertex-normal operations share: each vertex's triangle corners, their start and their finish.
#pragma once

#include <memory>

#include "internal.h"
#include "vector.h"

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

// A model's facet normals by a triangle's findex; an index outside the array reads slot 0. An
// operation keeps its own copy, so that the pointer and count stay in registers while it writes
// the triangles' indices, which could otherwise alias the count.
struct FacetNormals {
    explicit FacetNormals(const PEKmodel* model) : normals(model->facetnorms), count(model->numfacetnorms) {}
    const GLfloat* operator()(GLuint findex) const { return normals + 3 * static_cast<size_t>(inRange(findex, count)); }
    const GLfloat* normals;
    GLuint count;
};

// What a vertex-normal operation works with: each vertex's corners, and the normals it makes, one
// per corner at most after slot 0, which is zero (the others are written before they are read).
struct VertexNormalsWork {
    CornerLists lists;
    std::unique_ptr<GLfloat[]> normals;
};

// Frees the model's normals, then builds the lists and the normals array. Out of memory, or more
// corners than a GLuint numbers: operation's failure line on standard error, exit status 1.
VertexNormalsWork startVertexNormals(PEKmodel* model, const char* operation);

// One PerCorner for each corner of the longest list, made after startVertexNormals' arrays. Out of
// memory: operation's failure line, exit status 1.
template <class PerCorner>
std::unique_ptr<PerCorner[]> perCornerWork(const char* operation, const CornerLists& lists)
{
    return orExit(operation,
                  [&] { return std::unique_ptr<PerCorner[]>(new PerCorner[lists.longest ? lists.longest : 1]); });
}

// Prints operation's unused-vertex lines, frees the lists, and gives the model the normals made
// (slots 1 up to made) in an array of their size. Out of memory: operation's failure line, exit status 1.
void finishVertexNormals(PEKmodel* model, const char* operation, VertexNormalsWork& work, GLuint made, GLuint unused);

}  // namespace pek
