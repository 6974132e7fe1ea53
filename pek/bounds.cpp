// SPDX-License-Identifier: MIT
// The model's bounding box: pekUnitize, pekDimensions, pekScale.
#include "vector.h"

namespace {

struct Box {
    GLfloat min[3], max[3];
};

// Needs at least one vertex; vertex 1 seeds the box and is visited once more.
Box scan(const PEKmodel* model)
{
    const GLfloat* v = model->vertices;
    Box box{{v[3], v[4], v[5]}, {v[3], v[4], v[5]}};
    for (GLuint i = 1; i <= model->numvertices; ++i)
        for (int k = 0; k < 3; ++k) {
            GLfloat c = v[3 * static_cast<size_t>(i) + k];
            if (c > box.max[k])
                box.max[k] = c;
            if (c < box.min[k])
                box.min[k] = c;
        }
    return box;
}

}  // namespace

extern "C" {

GLfloat pekUnitize(PEKmodel* model)
{
    PEK_ASSERT(model);
    PEK_ASSERT(model->vertices);
    if (model->numvertices == 0)
        return 1.0f;
    Box box = scan(model);
    GLfloat extent[3], centre[3];
    for (int k = 0; k < 3; ++k) {
        extent[k] = box.max[k] - box.min[k];
        centre[k] = (box.max[k] + box.min[k]) / 2.0f;
    }
    GLfloat largest = pekMax(pekMax(extent[0], extent[1]), extent[2]);
    // a model that is one point is only moved to the origin
    GLfloat scale = largest == 0.0f ? 1.0f : 2.0f / largest;
    GLfloat* v = model->vertices;
    for (size_t i = 3, end = 3 * (static_cast<size_t>(model->numvertices) + 1); i < end; i += 3) {
        v[i] -= centre[0];
        v[i + 1] -= centre[1];
        v[i + 2] -= centre[2];
        v[i] *= scale;
        v[i + 1] *= scale;
        v[i + 2] *= scale;
    }
    return scale;
}

void pekDimensions(PEKmodel* model, GLfloat* dimensions)
{
    PEK_ASSERT(model);
    PEK_ASSERT(model->vertices);
    PEK_ASSERT(dimensions);
    if (model->numvertices == 0) {
        dimensions[0] = dimensions[1] = dimensions[2] = 0.0f;
        return;
    }
    Box box = scan(model);
    for (int k = 0; k < 3; ++k)
        dimensions[k] = box.max[k] - box.min[k];
}

void pekScale(PEKmodel* model, GLfloat scale)
{
    // no assertion, unlike its neighbours: the documented operation checks nothing
    GLfloat* v = model->vertices;
    for (size_t i = 3, end = 3 * (static_cast<size_t>(model->numvertices) + 1); i < end; ++i)
        v[i] *= scale;
}

}  // extern "C"
