// SPDX-License-Identifier: MIT
// Crease-angle vertex normals: pekVertexNormals.
#include <cstring>
#include <memory>

#include "corners.h"
#include "vector.h"

extern "C" void pekVertexNormals(PEKmodel* model, GLfloat angle)
{
    PEK_ASSERT(model);
    PEK_ASSERT(model->facetnorms);
    using pek::Corner;
    GLfloat cosAngle = static_cast<GLfloat>(std::cos(static_cast<double>(angle) * 3.141592653589793 / 180.0));

    const GLuint numvertices = model->numvertices;
    const pek::FacetNormals facet(model);
    PEKtriangle* triangles = model->triangles;

    pek::VertexNormalsWork work = pek::startVertexNormals(model, "pekVertexNormals");
    const Corner* nodes = work.lists.corners.get();
    const GLuint* first = work.lists.first.get();
    GLfloat* const normals = work.normals.get();
    // each list's choices, written before they are read
    std::unique_ptr<GLboolean[]> averaged = pek::perCornerWork<GLboolean>("pekVertexNormals", work.lists);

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
            std::memcpy(normals + 3 * static_cast<size_t>(next), average, sizeof average);
            avg = next++;
        }
        for (GLuint n = 0; n < length; ++n) {
            PEKtriangle& tri = triangles[head[n] / 3];
            GLuint& nindex = tri.nindices[head[n] % 3];
            if (averaged[n]) {
                nindex = avg;
            } else {
                std::memcpy(normals + 3 * static_cast<size_t>(next), facet(tri.findex), 3 * sizeof(GLfloat));
                nindex = next++;
            }
        }
    }
    pek::finishVertexNormals(model, "pekVertexNormals", work, next - 1, unused);
}
