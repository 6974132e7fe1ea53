// Crease-angle vertex normals: pekVertexNormals.
#include <cstring>
#include <memory>

#include "vector.h"

namespace {

// One triangle corner in its vertex's list.
struct PEKnode {
    GLuint index;     // position of the triangle in the model's triangles
    GLubyte corner;   // which of its corners names the vertex
    GLboolean averaged;
    PEKnode* next;
};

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
    auto facet = [&](const PEKtriangle& t) { return facetnorms + 3 * static_cast<size_t>(pek::inRange(t.findex, numfacetnorms)); };

    Owned<GLfloat> work, packed;
    Owned<PEKnode*> members;
    Owned<PEKnode> nodes;
    pek::orExit("pekVertexNormals", [&] {
        work.reset(pek::zalloc<GLfloat>(3 * (corners + 1)));
        members.reset(pek::zalloc<PEKnode*>(static_cast<size_t>(numvertices) + 1));
        nodes.reset(pek::zalloc<PEKnode>(corners));
        return 0;
    });

    // Lists run from the last triangle that uses a vertex to the first.
    PEKnode* node = nodes.get();
    for (GLuint t = 0; t < model->numtriangles; ++t) {
        PEKtriangle& tri = model->triangles[t];
        for (GLubyte k = 0; k < 3; ++k) {
            GLuint v = tri.vindices[k];
            if (v == 0 || v > numvertices) {
                tri.nindices[k] = 0;
                continue;
            }
            *node = PEKnode{t, k, GL_FALSE, members[v]};
            members[v] = node++;
        }
    }

    GLuint next = 1;
    for (GLuint i = 1; i <= numvertices; ++i) {
        PEKnode* head = members[i];
        if (!head) {
            std::fwrite(vertexWithoutTriangle, 1, sizeof vertexWithoutTriangle - 1, stderr);
            continue;
        }
        GLfloat average[3] = {0.0f, 0.0f, 0.0f};
        GLuint avg = 0;
        const GLfloat* reference = facet(model->triangles[head->index]);
        for (PEKnode* n = head; n; n = n->next) {
            const GLfloat* f = facet(model->triangles[n->index]);
            GLfloat dot = pekDot(f, reference);
            n->averaged = dot > cosAngle ? GL_TRUE : GL_FALSE;
            if (n->averaged) {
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
        for (PEKnode* n = head; n; n = n->next) {
            PEKtriangle& tri = model->triangles[n->index];
            if (n->averaged) {
                tri.nindices[n->corner] = avg;
            } else {
                std::memcpy(work.get() + 3 * static_cast<size_t>(next), facet(tri), 3 * sizeof(GLfloat));
                tri.nindices[n->corner] = next++;
            }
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
