// The model drawn from a buffer object built once, instead of pekDraw's immediate mode per frame.
#define GL_GLEXT_PROTOTYPES 1 // glGenBuffers and its kin, OpenGL 1.5, which Mesa's libGL exports
#include "buffers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Range {
    GLint first;   // the group's first corner in the arrays
    GLsizei count; // its corners, three a triangle
};

std::vector<Range> ranges; // one a group, in the order of the model's list

// An index past the array reads slot 0, which holds zeros, as pekDraw reads it.
GLuint within(GLuint index, GLuint count)
{
    return index <= count ? index : 0;
}

// Every corner's attribute, group by group: `size` floats from `array` at the corner's index.
template <typename Index>
std::vector<GLfloat> expand(const PEKmodel* m, const GLfloat* array, GLuint count, int size, Index index)
{
    std::vector<GLfloat> out;
    out.reserve(static_cast<size_t>(m->numtriangles) * 3 * size);
    for (const PEKgroup* g = m->groups; g; g = g->next)
        for (GLuint i = 0; i < g->numtriangles; ++i) {
            if (g->triangles[i] >= m->numtriangles)
                continue;
            const PEKtriangle& t = m->triangles[g->triangles[i]];
            for (int k = 0; k < 3; ++k) {
                const GLfloat* from = array + size * static_cast<size_t>(within(index(t, k), count));
                out.insert(out.end(), from, from + size);
            }
        }
    return out;
}

// Sends one attribute's corners to the bound buffer at offset, and gives back the offset after it.
size_t upload(size_t offset, const std::vector<GLfloat>& data)
{
    size_t bytes = data.size() * sizeof(GLfloat);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data.data());
    return offset + bytes;
}

const GLvoid* at(size_t offset)
{
    return reinterpret_cast<const GLvoid*>(static_cast<std::uintptr_t>(offset));
}

} // namespace

void buildBuffers(const PEKmodel* model, GLuint mode)
{
    GLint first = 0;
    for (const PEKgroup* g = model->groups; g; g = g->next) {
        GLsizei count = 0;
        for (GLuint i = 0; i < g->numtriangles; ++i)
            count += g->triangles[i] < model->numtriangles ? 3 : 0;
        ranges.push_back({first, count});
        first += count;
    }
    const size_t corners = static_cast<size_t>(first);
    const bool smooth = mode & PEK_SMOOTH, texture = mode & PEK_TEXTURE;
    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    size_t bytes = corners * sizeof(GLfloat) * (3 + (smooth ? 3 : 0) + (texture ? 2 : 0));
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    // one attribute at a time, so that only one expanded copy is held beside the model
    size_t offset = upload(0, expand(model, model->vertices, model->numvertices, 3,
                                     [](const PEKtriangle& t, int k) { return t.vindices[k]; }));
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, at(0));
    if (smooth) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, at(offset));
        offset = upload(offset, expand(model, model->normals, model->numnormals, 3,
                                       [](const PEKtriangle& t, int k) { return t.nindices[k]; }));
    }
    if (texture) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, at(offset));
        upload(offset, expand(model, model->texcoords, model->numtexcoords, 2,
                              [](const PEKtriangle& t, int k) { return t.tindices[k]; }));
    }
}

void drawBuffers(const PEKmodel* model, GLuint mode)
{
    const bool materials = (mode & PEK_MATERIAL) && model->materials;
    if (materials)
        glDisable(GL_COLOR_MATERIAL);
    size_t i = 0;
    for (const PEKgroup* g = model->groups; g; g = g->next, ++i) {
        if (materials) {
            const PEKmaterial& material = model->materials[g->material < model->nummaterials ? g->material : 0];
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material.ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material.diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material.specular);
            // as pekDraw: OpenGL ignores a shininess outside 0..128 and would keep the previous one
            GLfloat shininess = material.shininess;
            shininess = shininess > 128.0f ? 128.0f : shininess;
            shininess = shininess >= 0.0f ? shininess : 0.0f; // NaN too
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
        }
        if (ranges[i].count > 0)
            glDrawArrays(GL_TRIANGLES, ranges[i].first, ranges[i].count);
    }
}
