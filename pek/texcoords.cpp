// SPDX-License-Identifier: MIT
// Generated texture coordinates: pekLinearTexture, pekSpheremapTexture.
#include <cmath>

#include "vector.h"

namespace {

// Allocates one pair more than count because indices start at 1; pair 0 stays zero. The old array
// is freed only once the new one exists.
GLfloat* replaceTexcoords(PEKmodel* model, GLuint count, const char* operation)
{
    GLfloat* texcoords =
        pek::orExit(operation, [&] { return pek::zalloc<GLfloat>(2 * (static_cast<size_t>(count) + 1)); });
    std::free(model->texcoords);
    model->texcoords = texcoords;
    model->numtexcoords = count;
    return texcoords;
}

// Rewrites the texture indices of every triangle that a group lists, from vindices or nindices.
void copyIndices(PEKmodel* model, GLuint (PEKtriangle::*from)[3])
{
    for (PEKgroup* g = model->groups; g; g = g->next)
        for (GLuint i = 0; i < g->numtriangles; ++i) {
            GLuint t = g->triangles[i];
            // A triangle index out of range is skipped; triangles in no group keep their old
            // texture indices.
            if (t >= model->numtriangles)
                continue;
            PEKtriangle& tri = model->triangles[t];
            const GLuint* source = tri.*from;
            tri.tindices[0] = source[0];
            tri.tindices[1] = source[1];
            tri.tindices[2] = source[2];
        }
}

}  // namespace

extern "C" {

void pekLinearTexture(PEKmodel* model)
{
    PEK_ASSERT(model);
    GLfloat* texcoords = replaceTexcoords(model, model->numvertices, "pekLinearTexture");
    GLfloat dimensions[3];
    pekDimensions(model, dimensions);
    GLfloat largest = pekAbs(pekMax(pekMax(dimensions[0], dimensions[1]), dimensions[2]));
    // a model that is one point keeps its coordinates unscaled
    GLfloat scalefactor = largest == 0.0f ? 1.0f : 2.0f / largest;
    const GLfloat* v = model->vertices;
    for (size_t i = 1; i <= model->numvertices; ++i) {
        // With a largest dimension of 4 the scale is 0.5: x = -2 gives 0, x = 2 gives 1. Nothing
        // is centred, so a model off the origin can leave that range.
        GLfloat x = v[3 * i] * scalefactor;
        // The second coordinate comes from z; the vertex's y is not used.
        GLfloat y = v[3 * i + 2] * scalefactor;
        texcoords[2 * i] = (x + 1.0f) / 2.0f;
        texcoords[2 * i + 1] = (y + 1.0f) / 2.0f;
    }
    copyIndices(model, &PEKtriangle::vindices);
}

void pekSpheremapTexture(PEKmodel* model)
{
    PEK_ASSERT(model);
    PEK_ASSERT(model->normals);
    GLfloat* texcoords = replaceTexcoords(model, model->numnormals, "pekSpheremapTexture");
    const GLfloat* n = model->normals;
    for (size_t i = 1; i <= model->numnormals; ++i) {
        GLfloat nx = n[3 * i], ny = n[3 * i + 1], nz = n[3 * i + 2];
        GLfloat r = static_cast<GLfloat>(std::sqrt(double(nz) * nz + double(ny) * ny));
        GLfloat rho = static_cast<GLfloat>(std::sqrt(double(r) * r + double(nx) * nx));
        GLfloat theta = 0.0f, phi = 0.0f;
        // A normal along x or of zero length has r = 0 and keeps 0, 0; otherwise rho is at least
        // r, so neither division has a zero divisor.
        if (r != 0.0f) {
            // the constants, not pi/2, where a component is zero; the inverse functions in double
            phi = nx == 0.0f ? 1.5707964f : static_cast<GLfloat>(std::acos(double(nx / rho)));
            theta = ny == 0.0f ? 1.5707961f : static_cast<GLfloat>(std::asin(double(ny / r)) + 1.570796325);
        }
        // Both angles run from 0 to about pi, so the division maps them to 0 to 1: the normal (0,
        // 1, 0) gives theta pi and phi pi/2, stored as about 1 and 0.5.
        texcoords[2 * i] = static_cast<GLfloat>(theta / 3.14159265);
        texcoords[2 * i + 1] = static_cast<GLfloat>(phi / 3.14159265);
    }
    copyIndices(model, &PEKtriangle::nindices);
}

}  // extern "C"
