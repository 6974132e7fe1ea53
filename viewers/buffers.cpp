// SPDX-License-Identifier: MIT
// The model drawn from buffer objects built once, its corners welded into shared vertices.
#define GL_GLEXT_PROTOTYPES 1  // glGenBuffers and its kin, OpenGL 1.5, which Mesa's libGL exports
#include "buffers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Range {
    size_t first;   // the group's first element, in the element buffer
    GLsizei count;  // its elements, three a triangle
};

std::vector<Range> ranges;  // one a group, in the order of the model's list

// An index past the array reads slot 0, which holds zeros, as pekDraw reads it.
GLuint within(GLuint index, GLuint count)
{
    return index <= count ? index : 0;
}

// The corners that share a position, normal and texture coordinate made one vertex, so that the
// renderer lights each once instead of once for every triangle around it (six on a grid): a list
// of the distinct (normal, texture coordinate) pairs seen with each position.
class Welder {
public:
    explicit Welder(GLuint numvertices) : heads_(static_cast<size_t>(numvertices) + 1, none) {}

    // The vertex of this corner, a new one when it is the first of its kind.
    GLuint vertex(GLuint v, GLuint n, GLuint t)
    {
        for (GLuint e = heads_[v]; e != none; e = entries_[e].next)
            if (entries_[e].n == n && entries_[e].t == t)
                return e;
        entries_.push_back({v, n, t, heads_[v]});
        heads_[v] = static_cast<GLuint>(entries_.size() - 1);
        return heads_[v];
    }

    struct Entry {
        GLuint v, n, t, next;
    };
    const std::vector<Entry>& vertices() const { return entries_; }

private:
    static constexpr GLuint none = ~0u;
    std::vector<GLuint> heads_;
    std::vector<Entry> entries_;
};

// One welded vertex's attribute appended to out: `size` floats from `array` at `index`.
void append(std::vector<GLfloat>& out, const GLfloat* array, GLuint index, GLuint count, int size)
{
    const GLfloat* from = array + size * static_cast<size_t>(within(index, count));
    out.insert(out.end(), from, from + size);
}

const GLvoid* at(size_t offset)
{
    return reinterpret_cast<const GLvoid*>(static_cast<std::uintptr_t>(offset));
}

}  // namespace

void buildBuffers(const PEKmodel* model, GLuint mode)
{
    const bool smooth = mode & PEK_SMOOTH, texture = mode & PEK_TEXTURE;
    Welder welder(model->numvertices);
    std::vector<GLuint> elements;
    elements.reserve(static_cast<size_t>(model->numtriangles) * 3);
    for (const PEKgroup* g = model->groups; g; g = g->next) {
        size_t first = elements.size();
        for (GLuint i = 0; i < g->numtriangles; ++i) {
            if (g->triangles[i] >= model->numtriangles)
                continue;
            const PEKtriangle& t = model->triangles[g->triangles[i]];
            // an attribute the mode leaves out does not tell corners apart
            for (int k = 0; k < 3; ++k)
                elements.push_back(welder.vertex(within(t.vindices[k], model->numvertices),
                                                 smooth ? within(t.nindices[k], model->numnormals) : 0,
                                                 texture ? within(t.tindices[k], model->numtexcoords) : 0));
        }
        ranges.push_back({first, static_cast<GLsizei>(elements.size() - first)});
    }
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(elements.size() * sizeof(GLuint)), elements.data(),
                 GL_STATIC_DRAW);
    elements = {};
    // interleaved, so that fetching a vertex reads one stretch of memory rather than one per attribute
    const int floats = 3 + (smooth ? 3 : 0) + (texture ? 2 : 0);
    std::vector<GLfloat> vertices;
    vertices.reserve(welder.vertices().size() * floats);
    for (const Welder::Entry& e : welder.vertices()) {
        append(vertices, model->vertices, e.v, model->numvertices, 3);
        if (smooth)
            append(vertices, model->normals, e.n, model->numnormals, 3);
        if (texture)
            append(vertices, model->texcoords, e.t, model->numtexcoords, 2);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GLfloat)), vertices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = floats * sizeof(GLfloat);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, at(0));
    if (smooth) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, at(3 * sizeof(GLfloat)));
    }
    if (texture) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, at((smooth ? 6 : 3) * sizeof(GLfloat)));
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
            shininess = shininess >= 0.0f ? shininess : 0.0f;  // NaN too
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
        }
        if (ranges[i].count > 0)
            glDrawElements(GL_TRIANGLES, ranges[i].count, GL_UNSIGNED_INT, at(ranges[i].first * sizeof(GLuint)));
    }
}
