// SPDX-License-Identifier: MIT
// Crease-angle vertex normals: pekVertexNormals.
#include <cstring>
#include <memory>

#include "vector.h"

namespace {

// A corner's number, 3 * triangle + corner: it says which triangle and which of its corners.
using Corner = GLuint;

// Every vertex's corners in one block: vertex i's list is corners[first[i]] up to
// corners[first[i + 1]], from the last triangle that uses the vertex to the first.
struct CornerLists {
    std::unique_ptr<Corner[]> corners;
    std::unique_ptr<GLuint[]> first;  // numvertices + 3 entries, so that i + 2 has an end too
    GLuint longest = 0;               // the most corners any vertex has
};

// Builds the lists with a count, a running sum and a placing walk over the triangles, so that
// the lists take one block and no vertex needs a list of its own. Exits on out of memory.
CornerLists buildCornerLists(PEKmodel* model)
{
    const GLuint numvertices = model->numvertices;
    PEKtriangle* triangles = model->triangles;
    CornerLists lists;
    pek::orExit("pekVertexNormals", [&] {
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

const char vertexWithoutTriangle[] = "pekVertexNormals(): vertex w/o a triangle\n";

// One line per unused vertex, written in blocks: unbuffered, each line would be a system call,
// and a buffer for all of them could be more memory than the process has left.
void reportUnused(GLuint unused)
{
    if (pek::messagesToCaller()) {
        for (GLuint i = 0; i < unused; ++i)
            pek::message(PEK_MESSAGE_WARNING, stderr,
                         {std::string_view(vertexWithoutTriangle, sizeof vertexWithoutTriangle - 2)});
        return;
    }
    constexpr size_t length = sizeof vertexWithoutTriangle - 1, perBlock = 128;
    char block[perBlock * length];
    for (size_t i = 0; i < perBlock; ++i)
        std::memcpy(block + i * length, vertexWithoutTriangle, length);
    for (GLuint left = unused; left > 0;) {
        GLuint lines = left < perBlock ? left : static_cast<GLuint>(perBlock);
        std::fwrite(block, length, lines, stderr);
        left -= lines;
    }
}

}  // namespace

extern "C" void pekVertexNormals(PEKmodel* model, GLfloat angle)
{
    PEK_ASSERT(model);
    PEK_ASSERT(model->facetnorms);
    GLfloat cosAngle = static_cast<GLfloat>(std::cos(static_cast<double>(angle) * 3.141592653589793 / 180.0));

    std::free(model->normals);
    model->normals = nullptr;
    model->numnormals = 0;
    const size_t corners = 3 * static_cast<size_t>(model->numtriangles);
    if (corners > UINT32_MAX) {
        pek::message(PEK_MESSAGE_FAILURE, stderr, {"pekVertexNormals() failed: too many triangles"});
        std::exit(1);
    }
    const GLuint numvertices = model->numvertices;
    const GLuint numfacetnorms = model->numfacetnorms;
    const GLfloat* facetnorms = model->facetnorms;
    auto facet = [&](GLuint findex) {
        return facetnorms + 3 * static_cast<size_t>(pek::inRange(findex, numfacetnorms));
    };
    PEKtriangle* triangles = model->triangles;

    CornerLists lists = buildCornerLists(model);
    const Corner* nodes = lists.corners.get();
    const GLuint* first = lists.first.get();
    // Written before they are read: one normal per corner at most, and each list's choices.
    std::unique_ptr<GLfloat[]> work;
    std::unique_ptr<GLboolean[]> averaged;
    pek::orExit("pekVertexNormals", [&] {
        work.reset(new GLfloat[3 * (corners + 1)]);
        averaged.reset(new GLboolean[lists.longest ? lists.longest : 1]);
    });
    work[0] = work[1] = work[2] = 0.0f;

    // Each vertex gets the average of the facet normals within the angle of its first corner's,
    // shared by those corners; every other corner keeps its own facet normal.
    GLuint next = 1, unused = 0;
    for (GLuint i = 1; i <= numvertices; ++i) {
        const Corner* head = nodes + first[i];
        const GLuint length = first[i + 1] - first[i];
        if (length == 0) {
            ++unused;
            continue;
        }
        // a scattered mesh reaches triangles all over the array: ask early for those two
        // vertices ahead, which both walks of that vertex read
        if (i + 2 <= numvertices)
            for (const Corner *p = nodes + first[i + 2], *e = nodes + first[i + 3]; p < e; ++p)
                __builtin_prefetch(&triangles[*p / 3]);
        GLfloat average[3] = {0.0f, 0.0f, 0.0f};
        GLuint avg = 0;
        const GLfloat* reference = facet(triangles[head[0] / 3].findex);
        for (GLuint n = 0; n < length; ++n) {
            const GLfloat* f = facet(triangles[head[n] / 3].findex);
            GLfloat dot = pekDot(f, reference);
            averaged[n] = dot > cosAngle;
            if (averaged[n]) {
                average[0] += f[0];
                average[1] += f[1];
                average[2] += f[2];
                avg = 1;
            }
        }
        if (avg) {
            pekNormalize(average);
            std::memcpy(work.get() + 3 * static_cast<size_t>(next), average, sizeof average);
            avg = next++;
        }
        for (GLuint n = 0; n < length; ++n) {
            PEKtriangle& tri = triangles[head[n] / 3];
            GLuint& nindex = tri.nindices[head[n] % 3];
            if (averaged[n]) {
                nindex = avg;
            } else {
                std::memcpy(work.get() + 3 * static_cast<size_t>(next), facet(tri.findex), 3 * sizeof(GLfloat));
                nindex = next++;
            }
        }
    }
    if (unused)
        reportUnused(unused);
    model->numnormals = next - 1;
    lists = CornerLists{};

    // the working array was sized for one normal per corner; the model keeps only those produced
    const size_t floats = 3 * (static_cast<size_t>(model->numnormals) + 1);
    GLfloat* normals = pek::orExit("pekVertexNormals", [&] { return pek::zalloc<GLfloat>(floats); });
    std::memcpy(normals, work.get(), floats * sizeof(GLfloat));
    model->normals = normals;
}
