// SPDX-License-Identifier: MIT
// Smoothing-group vertex normals: pekSmoothingGroupNormals.
#include <algorithm>
#include <cstring>
#include <memory>

#include "corners.h"
#include "vector.h"

namespace {

// A corner of the vertex at hand: its triangle's smoothing group and its place in the vertex's list.
struct Member {
    GLuint group;
    GLuint n;
    bool operator<(const Member& other) const { return group != other.group ? group < other.group : n < other.n; }
};

bool isNaN(const GLfloat* f)
{
    return f[0] != f[0] || f[1] != f[1] || f[2] != f[2];
}

}  // namespace

extern "C" void pekSmoothingGroupNormals(PEKmodel* model)
{
    PEK_ASSERT(model);
    PEK_ASSERT(model->facetnorms);

    const GLuint numvertices = model->numvertices;
    const pek::FacetNormals facet(model);
    PEKtriangle* triangles = model->triangles;

    pek::VertexNormalsWork work = pek::startVertexNormals(model, "pekSmoothingGroupNormals");
    const pek::Corner* nodes = work.lists.corners.get();
    const GLuint* first = work.lists.first.get();
    GLfloat* const normals = work.normals.get();
    std::unique_ptr<Member[]> members = pek::perCornerWork<Member>("pekSmoothingGroupNormals", work.lists);

    // At each vertex, the corners of one nonzero smoothing group share the average of their
    // facet normals; a corner of group 0, or of a degenerate triangle (a NaN facet normal), keeps
    // its own. Sorting by group keeps a vertex of many groups linear but for the sort, and leaves
    // each group's corners in list order, the order pekVertexNormals sums them in.
    GLuint next = 1, unused = 0;
    auto own = [&](PEKtriangle& tri, GLuint corner) {
        std::memcpy(normals + 3 * static_cast<size_t>(next), facet(tri.findex), 3 * sizeof(GLfloat));
        tri.nindices[corner] = next++;
    };
    for (GLuint i = 1; i <= numvertices; ++i) {
        const pek::Corner* head = nodes + first[i];
        const GLuint length = first[i + 1] - first[i];
        if (length == 0) {
            ++unused;
            continue;
        }
        for (GLuint n = 0; n < length; ++n)
            members[n] = {triangles[head[n] / 3].smoothing, n};
        std::sort(members.get(), members.get() + length);
        for (GLuint a = 0, b; a < length; a = b) {
            const GLuint group = members[a].group;
            for (b = a; b < length && members[b].group == group; ++b) {
            }
            if (group == 0) {
                for (GLuint m = a; m < b; ++m)
                    own(triangles[head[members[m].n] / 3], head[members[m].n] % 3);
                continue;
            }
            GLfloat average[3] = {0.0f, 0.0f, 0.0f};
            bool any = false;
            for (GLuint m = a; m < b; ++m) {
                const GLfloat* f = facet(triangles[head[members[m].n] / 3].findex);
                if (isNaN(f))
                    continue;
                average[0] += f[0];
                average[1] += f[1];
                average[2] += f[2];
                any = true;
            }
            GLuint avg = 0;
            if (any) {
                pekNormalize(average);
                std::memcpy(normals + 3 * static_cast<size_t>(next), average, sizeof average);
                avg = next++;
            }
            for (GLuint m = a; m < b; ++m) {
                PEKtriangle& tri = triangles[head[members[m].n] / 3];
                if (isNaN(facet(tri.findex)))
                    own(tri, head[members[m].n] % 3);
                else
                    tri.nindices[head[members[m].n] % 3] = avg;
            }
        }
    }
    members.reset();
    pek::finishVertexNormals(model, "pekSmoothingGroupNormals", work, next - 1, unused);
}
