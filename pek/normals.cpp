// Crease-angle vertex normals: pekVertexNormals.
#include <cstring>
#include <memory>

#include "vector.h"

namespace {

// The lists of corners per vertex live in one block: each vertex's list is one contiguous run,
// from the last triangle that uses the vertex to the first. A node is the corner's number,
// 3 * triangle + corner, so it says which corner of its triangle it stands for.
using PEKnode = GLuint;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T[], FreeDeleter>;

const char vertexWithoutTriangle[] = "pekVertexNormals(): vertex w/o a triangle\n";

} // namespace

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
        std::fprintf(stderr, "pekVertexNormals() failed: too many triangles\n");
        std::exit(1);
    }
    const GLuint numvertices = model->numvertices;
    const GLuint numfacetnorms = model->numfacetnorms;
    const GLfloat* facetnorms = model->facetnorms;
    auto facet = [&](GLuint findex) {
        return facetnorms + 3 * static_cast<size_t>(pek::inRange(findex, numfacetnorms));
    };

    // Temporaries are written before they are read, so only the counts start zeroed.
    std::unique_ptr<GLfloat[]> work;
    std::unique_ptr<PEKnode[]> nodes;
    Owned<GLuint> members;  // vertex i's list runs from nodes[members[i]] to the next vertex's
    Owned<GLfloat> packed;
    pek::orExit("pekVertexNormals", [&] {
        work.reset(new GLfloat[3 * (corners + 1)]);
        nodes.reset(new PEKnode[corners]);
        members.reset(pek::zalloc<GLuint>(static_cast<size_t>(numvertices) + 3));
        return 0;
    });
    work[0] = work[1] = work[2] = 0.0f;
    PEKtriangle* triangles = model->triangles;

    // Count each vertex's corners, then place them. A corner whose vertex index is outside the
    // array joins no list and names no normal.
    for (GLuint t = 0; t < model->numtriangles; ++t)
        for (int k = 0; k < 3; ++k) {
            GLuint v = triangles[t].vindices[k];
            if (v == 0 || v > numvertices)
                triangles[t].nindices[k] = 0;
            else
                ++members[v];
        }
    GLuint end = 0, longest = 0;
    for (GLuint i = 1; i <= numvertices; ++i) {
        longest = members[i] > longest ? members[i] : longest;
        end += members[i];
        members[i] = end;  // one past the vertex's run; placing moves it back to the run's start
    }
    members[numvertices + 1] = members[numvertices + 2] = end;
    // placing each run from its end, the first corner placed ends up last
    for (GLuint t = 0; t < model->numtriangles; ++t)
        for (GLuint k = 0; k < 3; ++k) {
            GLuint v = triangles[t].vindices[k];
            if (v != 0 && v <= numvertices)
                nodes[--members[v]] = 3 * t + k;
        }
    std::unique_ptr<GLboolean[]> averaged;
    pek::orExit("pekVertexNormals", [&] {
        averaged.reset(new GLboolean[longest ? longest : 1]);
        return 0;
    });

    GLuint next = 1, unused = 0;
    for (GLuint i = 1; i <= numvertices; ++i) {
        const PEKnode* head = nodes.get() + members[i];
        const GLuint length = members[i + 1] - members[i];
        if (length == 0) {
            ++unused;
            continue;
        }
        // a scattered mesh reaches triangles all over the array: ask early for those two
        // vertices ahead, which both walks of that vertex read
        if (i + 2 <= numvertices)
            for (const PEKnode* p = nodes.get() + members[i + 2], *e = nodes.get() + members[i + 3]; p < e; ++p)
                __builtin_prefetch(&triangles[*p / 3]);
        GLfloat average[3] = {0.0f, 0.0f, 0.0f};
        GLuint avg = 0;
        const GLfloat* reference = facet(triangles[head[0] / 3].findex);
        for (GLuint n = 0; n < length; ++n) {
            const GLfloat* f = facet(triangles[head[n] / 3].findex);
            GLfloat dot = pekDot(f, reference);
            averaged[n] = dot > cosAngle ? GL_TRUE : GL_FALSE;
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
    // one line per unused vertex, written in blocks: unbuffered, each line would be a system call,
    // and a buffer for all of them could be more memory than the process has left
    if (unused) {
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
    model->numnormals = next - 1;
    nodes.reset();
    members.reset();

    // the working array was sized for one normal per corner; keep only those produced
    const size_t floats = 3 * (static_cast<size_t>(model->numnormals) + 1);
    packed.reset(pek::orExit("pekVertexNormals", [&] { return pek::zalloc<GLfloat>(floats); }));
    std::memcpy(packed.get(), work.get(), floats * sizeof(GLfloat));
    model->normals = packed.release();
}
