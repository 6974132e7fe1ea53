// SPDX-License-Identifier: MIT
// The model drawn from buffer objects built once, its corners welded into shared vertices and
// its triangles sorted into ranges of one material and texture.
#define GL_GLEXT_PROTOTYPES 1  // glGenBuffers and its kin, OpenGL 1.5, which Mesa's libGL exports
#include "buffers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

namespace {

constexpr GLuint noMaterial = ~0u;

struct Range {
    size_t first;      // its first element, in the element buffer
    GLsizei count;     // its elements, three a triangle
    GLuint material;   // index into the model's materials; noMaterial without PEK_MATERIAL
    GLuint texture;    // the texture object bound for it; 0 for none
    bool translucent;  // its material's opacity is below 1
};

// What buildBuffers left for drawBuffers.
struct Uploaded {
    std::vector<Range> ranges;  // the opaque ones, then the translucent ones
    size_t lines = 0;           // the first element of the line segments, two each
    GLsizei numlines = 0;       // their elements
    size_t points = 0;          // the first element of the points
    GLsizei numpoints = 0;
    bool colors = false;  // a colour array is set
} uploaded;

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

void drawRange(const Range& range)
{
    if (range.count > 0)
        glDrawElements(GL_TRIANGLES, range.count, GL_UNSIGNED_INT, at(range.first * sizeof(GLuint)));
}

// The GL state of one range after another, changed only where the two differ.
class RangeState {
public:
    RangeState(const PEKmodel* model, bool colors) : model_(model), colors_(colors) {}

    void enter(const Range& range)
    {
        if (range.material != noMaterial && (first_ || range.material != material_))
            applyMaterial(model_->materials[range.material]);
        if (first_ || range.texture != texture_) {
            if (range.texture) {
                glBindTexture(GL_TEXTURE_2D, range.texture);
                if (first_ || !texture_)
                    glEnable(GL_TEXTURE_2D);
            } else {
                glDisable(GL_TEXTURE_2D);
            }
        }
        // a texture, where one applies, gives the colour; the vertex colours elsewhere
        const bool tracking = colors_ && !range.texture;
        if (colors_ && (first_ || tracking != tracking_)) {
            if (tracking) {
                glEnableClientState(GL_COLOR_ARRAY);
                glEnable(GL_COLOR_MATERIAL);
            } else {
                glDisable(GL_COLOR_MATERIAL);
                glDisableClientState(GL_COLOR_ARRAY);
            }
        }
        if (range.translucent && (first_ || range.material != material_)) {
            const GLfloat opacity = range.material != noMaterial ? model_->materials[range.material].opacity : 1.0f;
            glBlendColor(0.0f, 0.0f, 0.0f, opacity);
        }
        material_ = range.material;
        texture_ = range.texture;
        tracking_ = tracking;
        first_ = false;
    }

private:
    static void applyMaterial(const PEKmaterial& material)
    {
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material.ambient);
        // the lit colour's alpha is the diffuse one's; the material's opacity is what it means
        GLfloat diffuse[4] = {material.diffuse[0], material.diffuse[1], material.diffuse[2], material.opacity};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material.specular);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, material.emmissive);
        // as pekDraw: OpenGL ignores a shininess outside 0..128 and would keep the previous one
        GLfloat shininess = material.shininess;
        shininess = shininess > 128.0f ? 128.0f : shininess;
        shininess = shininess >= 0.0f ? shininess : 0.0f;  // NaN too
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    }

    const PEKmodel* model_;
    bool colors_;
    bool first_ = true;
    GLuint material_ = noMaterial, texture_ = 0;
    bool tracking_ = false;
};

}  // namespace

void buildBuffers(const PEKmodel* model, GLuint mode, const std::vector<GLuint>& maps, GLuint skin)
{
    const bool smooth = (mode & PEK_SMOOTH) && model->normals, texture = (mode & PEK_TEXTURE) && model->texcoords;
    const bool materials = (mode & PEK_MATERIAL) && model->materials && model->nummaterials > 0;
    const bool colors = (mode & PEK_VERTEX_COLOR) && model->colors;
    uploaded = {};
    uploaded.colors = colors;
    Welder welder(model->numvertices);

    // each range's triangles apart first, in the order the groups give them, then one after another
    struct Key {
        bool translucent;
        GLuint material, texture;
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, size_t> slots;  // a range's place in order and bucket
    std::vector<Key> order;
    std::vector<std::vector<GLuint>> buckets;
    size_t last = 0;  // the bucket of the triangle before
    for (const PEKgroup* g = model->groups; g; g = g->next) {
        for (GLuint i = 0; i < g->numtriangles; ++i) {
            if (g->triangles[i] >= model->numtriangles)
                continue;
            const PEKtriangle& t = model->triangles[g->triangles[i]];
            Key key{false, noMaterial, 0};
            if (materials) {
                key.material = t.material < model->nummaterials ? t.material : 0;
                key.translucent = model->materials[key.material].opacity < 1.0f;  // NaN is opaque
            }
            if (texture && t.tindices[0] && t.tindices[1] && t.tindices[2]) {
                const GLuint map = key.material != noMaterial && key.material < maps.size() ? maps[key.material] : 0;
                key.texture = map ? map : skin;
            }
            // a run of triangles of one material, as files write them, looks its range up once
            if (buckets.empty() || key != order[last]) {
                auto [slot, fresh] = slots.try_emplace(key, buckets.size());
                if (fresh) {
                    order.push_back(key);
                    buckets.emplace_back();
                }
                last = slot->second;
            }
            std::vector<GLuint>& bucket = buckets[last];
            // an attribute the mode leaves out does not tell corners apart
            for (int k = 0; k < 3; ++k)
                bucket.push_back(welder.vertex(within(t.vindices[k], model->numvertices),
                                               smooth ? within(t.nindices[k], model->numnormals) : 0,
                                               texture ? within(t.tindices[k], model->numtexcoords) : 0));
        }
    }
    std::vector<GLuint> elements;
    for (bool translucent : {false, true})
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i].translucent == translucent) {
                uploaded.ranges.push_back({elements.size(), static_cast<GLsizei>(buckets[i].size()), order[i].material,
                                           order[i].texture, translucent});
                elements.insert(elements.end(), buckets[i].begin(), buckets[i].end());
                buckets[i] = {};
            }
    // lines and points take a vertex's position and colour; its normal and texture coordinate slot 0
    uploaded.lines = elements.size();
    if ((mode & PEK_LINES) && model->lines)
        for (GLuint i = 0; i < model->numlines; ++i)
            for (GLuint v : model->lines[i].vindices)
                elements.push_back(welder.vertex(within(v, model->numvertices), 0, 0));
    uploaded.numlines = static_cast<GLsizei>(elements.size() - uploaded.lines);
    uploaded.points = elements.size();
    if ((mode & PEK_POINTS) && model->points)
        for (GLuint i = 0; i < model->numpoints; ++i)
            elements.push_back(welder.vertex(within(model->points[i], model->numvertices), 0, 0));
    uploaded.numpoints = static_cast<GLsizei>(elements.size() - uploaded.points);

    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(elements.size() * sizeof(GLuint)), elements.data(),
                 GL_STATIC_DRAW);
    elements = {};
    // interleaved, so that fetching a vertex reads one stretch of memory rather than one per attribute
    const int floats = 3 + (smooth ? 3 : 0) + (texture ? 2 : 0) + (colors ? 3 : 0);
    std::vector<GLfloat> vertices;
    vertices.reserve(welder.vertices().size() * floats);
    for (const Welder::Entry& e : welder.vertices()) {
        append(vertices, model->vertices, e.v, model->numvertices, 3);
        if (smooth)
            append(vertices, model->normals, e.n, model->numnormals, 3);
        if (texture)
            append(vertices, model->texcoords, e.t, model->numtexcoords, 2);
        if (colors)
            append(vertices, model->colors, e.v, model->numvertices, 3);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GLfloat)), vertices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = floats * sizeof(GLfloat);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, at(0));
    size_t offset = 3;
    if (smooth) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, at(offset * sizeof(GLfloat)));
        offset += 3;
    }
    if (texture) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, at(offset * sizeof(GLfloat)));
        offset += 2;
    }
    if (colors) {
        // switched on range by range; the colour is the lit diffuse one
        glColorPointer(3, GL_FLOAT, stride, at(offset * sizeof(GLfloat)));
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    }
}

void drawBuffers(const PEKmodel* model)
{
    const Uploaded& u = uploaded;
    if (u.ranges.empty() && u.numlines == 0 && u.numpoints == 0)
        return;
    RangeState state(model, u.colors);
    glDisable(GL_COLOR_MATERIAL);
    size_t r = 0;
    for (; r < u.ranges.size() && !u.ranges[r].translucent; ++r) {
        state.enter(u.ranges[r]);
        drawRange(u.ranges[r]);
    }
    if (u.numlines > 0 || u.numpoints > 0) {
        // unlit and untextured: a line or point has no normal, and lit by none it would be black
        // whatever its colour
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_COLOR_MATERIAL);
        if (u.colors) {
            glEnableClientState(GL_COLOR_ARRAY);
        } else {
            glColor3f(0.0f, 0.0f, 0.0f);
        }
        if (u.numlines > 0) {
            glLineWidth(2.0f);  // as wide as the points' half, so that a thin ring still shows
            glDrawElements(GL_LINES, u.numlines, GL_UNSIGNED_INT, at(u.lines * sizeof(GLuint)));
            glLineWidth(1.0f);
        }
        if (u.numpoints > 0) {
            glPointSize(5.0f);  // a pixel alone is lost on a screen
            glDrawElements(GL_POINTS, u.numpoints, GL_UNSIGNED_INT, at(u.points * sizeof(GLuint)));
            glPointSize(1.0f);
        }
        if (u.colors)
            glDisableClientState(GL_COLOR_ARRAY);
        glEnable(GL_LIGHTING);
        state = RangeState(model, u.colors);  // what came before is set anew
    }
    if (r < u.ranges.size()) {
        // Blended by the material's opacity, whatever the lit colour's alpha (vertex colours have
        // none); without depth writes, so that no translucent face hides another, and each
        // range's back faces before its front ones, so that a closed convex piece blends in
        // the order of depth whichever way it faces.
        glEnable(GL_BLEND);
        glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        glDepthMask(GL_FALSE);
        glEnable(GL_CULL_FACE);
        for (; r < u.ranges.size(); ++r) {
            state.enter(u.ranges[r]);
            glCullFace(GL_FRONT);
            drawRange(u.ranges[r]);
            glCullFace(GL_BACK);
            drawRange(u.ranges[r]);
        }
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
}
