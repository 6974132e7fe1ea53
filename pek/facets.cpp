// SPDX-License-Identifier: MIT
// Triangle orientation: pekFacetNormals, pekReverseWinding.
#include <utility>

#include "vector.h"

extern "C" {

// Gives every triangle a normal of its own, computed from its corner positions, and points findex
// at it; earlier facet normals are replaced.
void pekFacetNormals(PEKmodel* model)
{
    PEK_ASSERT(model);
    PEK_ASSERT(model->vertices);
    // One slot more than there are triangles, since slot 0 belongs to no triangle: two triangles
    // take 9 floats, and the second has findex 2 and floats 6 to 8.
    GLfloat* normals = pek::orExit(
        "pekFacetNormals", [&] { return pek::zalloc<GLfloat>(3 * (static_cast<size_t>(model->numtriangles) + 1)); });
    std::free(model->facetnorms);
    model->facetnorms = normals;
    model->numfacetnorms = model->numtriangles;
    const GLfloat* v = model->vertices;
    const GLuint count = model->numvertices;
    for (GLuint t = 0; t < model->numtriangles; ++t) {
        PEKtriangle& tri = model->triangles[t];
        tri.findex = t + 1;
        const GLfloat* p0 = v + 3 * static_cast<size_t>(pek::inRange(tri.vindices[0], count));
        const GLfloat* p1 = v + 3 * static_cast<size_t>(pek::inRange(tri.vindices[1], count));
        const GLfloat* p2 = v + 3 * static_cast<size_t>(pek::inRange(tri.vindices[2], count));
        // Both edges start at corner 0, so the order of the corners decides which way the normal
        // points.
        GLfloat u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        GLfloat w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        GLfloat* n = normals + 3 * (static_cast<size_t>(t) + 1);
        pekCross(u, w, n);
        pekNormalize(n);
    }
}

// Turns corners (a, b, c) into (c, b, a) and negates the stored normals to match; a second call
// restores the model.
void pekReverseWinding(PEKmodel* model)
{
    PEK_ASSERT(model);
    for (GLuint t = 0; t < model->numtriangles; ++t) {
        PEKtriangle& tri = model->triangles[t];
        std::swap(tri.vindices[0], tri.vindices[2]);
        // Normal and texture indices move with their corner, so each vertex keeps its own
        // attributes.
        if (model->numnormals)
            std::swap(tri.nindices[0], tri.nindices[2]);
        if (model->numtexcoords)
            std::swap(tri.tindices[0], tri.tindices[2]);
    }
    // negation flips the sign bit only
    if (model->facetnorms)
        for (size_t i = 3, end = 3 * (static_cast<size_t>(model->numfacetnorms) + 1); i < end; ++i)
            model->facetnorms[i] = -model->facetnorms[i];
    // Starts at float 3 because slot 0 is no normal of the model.
    if (model->normals)
        for (size_t i = 3, end = 3 * (static_cast<size_t>(model->numnormals) + 1); i < end; ++i)
            model->normals[i] = -model->normals[i];
}

}  // extern "C"
