// SPDX-License-Identifier: MIT
// Each vertex's triangle corners in one block, and the start and finish of the vertex-normal operations.
#include "corners.h"

#include <cstdio>
#include <cstring>

namespace pek {

// Builds the lists with a count, a running sum and a placing walk over the triangles, so that
// the lists take one block and no vertex needs a list of its own.
CornerLists buildCornerLists(PEKmodel* model, const char* operation)
{
    if (3 * static_cast<size_t>(model->numtriangles) > UINT32_MAX) {
        message(PEK_MESSAGE_FAILURE, stderr, {operation, "() failed: too many triangles"});
        std::exit(1);
    }
    const GLuint numvertices = model->numvertices;
    PEKtriangle* triangles = model->triangles;
    CornerLists lists;
    orExit(operation, [&] {
        lists.corners.reset(new Corner[3 * static_cast<size_t>(model->numtriangles)]);
        lists.first.reset(new GLuint[static_cast<size_t>(numvertices) + 3]());
    });
    GLuint* first = lists.first.get();

    // 1. Count each vertex's corners. A corner whose vertex index is outside the array joins no
    //    list and names no normal.
    for (GLuint t = 0; t < model->numtriangles; ++t)
        for (int k = 0; k < 3; ++k) {
            GLuint v = triangles[t].vindices[k];
            if (v == 0 || v > numvertices)
                triangles[t].nindices[k] = 0;
            else
                ++first[v];
        }
    // 2. Turn the counts into the end of each vertex's run.
    GLuint end = 0;
    for (GLuint i = 1; i <= numvertices; ++i) {
        lists.longest = first[i] > lists.longest ? first[i] : lists.longest;
        end += first[i];
        first[i] = end;
    }
    first[numvertices + 1] = first[numvertices + 2] = end;
    // 3. Place each corner from its run's end backwards, which leaves first[i] at the run's start
    //    and the vertex's first corner last.
    for (GLuint t = 0; t < model->numtriangles; ++t)
        for (GLuint k = 0; k < 3; ++k) {
            GLuint v = triangles[t].vindices[k];
            if (v != 0 && v <= numvertices)
                lists.corners[--first[v]] = 3 * t + k;
        }
    return lists;
}

VertexNormalsWork startVertexNormals(PEKmodel* model, const char* operation)
{
    std::free(model->normals);
    model->normals = nullptr;
    model->numnormals = 0;
    VertexNormalsWork work;
    work.lists = buildCornerLists(model, operation);
    orExit(operation, [&] { work.normals.reset(new GLfloat[3 * (3 * static_cast<size_t>(model->numtriangles) + 1)]); });
    work.normals[0] = work.normals[1] = work.normals[2] = 0.0f;
    return work;
}

namespace {

// One line per unused vertex, written in blocks: unbuffered, each line would be a system call,
// and a buffer for all of them could be more memory than the process has left.
void reportUnused(const char* operation, GLuint unused)
{
    if (unused == 0)
        return;
    constexpr size_t longest = 80, perBlock = 128;
    char line[longest];
    const int written = std::snprintf(line, sizeof line, "%s(): vertex w/o a triangle\n", operation);
    const size_t length = written > 0 && static_cast<size_t>(written) < sizeof line ? static_cast<size_t>(written) : 0;
    if (messagesToCaller() || length == 0) {
        for (GLuint i = 0; i < unused; ++i)
            message(PEK_MESSAGE_WARNING, stderr, {operation, "(): vertex w/o a triangle"});
        return;
    }
    char block[perBlock * longest];
    for (size_t i = 0; i < perBlock; ++i)
        std::memcpy(block + i * length, line, length);
    for (GLuint left = unused; left > 0;) {
        GLuint lines = left < perBlock ? left : static_cast<GLuint>(perBlock);
        std::fwrite(block, length, lines, stderr);
        left -= lines;
    }
}

}  // namespace

// The working array was sized for one normal per corner; the model keeps only those produced.
void finishVertexNormals(PEKmodel* model, const char* operation, VertexNormalsWork& work, GLuint made, GLuint unused)
{
    reportUnused(operation, unused);
    model->numnormals = made;
    work.lists = CornerLists{};
    const size_t floats = 3 * (static_cast<size_t>(made) + 1);
    GLfloat* normals = orExit(operation, [&] { return zalloc<GLfloat>(floats); });
    std::memcpy(normals, work.normals.get(), floats * sizeof(GLfloat));
    model->normals = normals;
}

}  // namespace pek
