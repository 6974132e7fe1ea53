// SPDX-License-Identifier: MIT
// pekDraw: the model in OpenGL immediate mode, the library's only file that calls OpenGL.
#include <cstdio>

#include "vector.h"

namespace {

// Material index i of the table, or "default" for one outside it.
GLuint materialIndex(const PEKmodel* m, GLuint i)
{
    return i < m->nummaterials ? i : 0;
}

void applyMaterial(const PEKmaterial& material)
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material.ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material.diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material.specular);
    // OpenGL ignores a shininess outside 0..128 and would keep the previous group's
    GLfloat shininess = material.shininess;
    shininess = shininess > 128.0f ? 128.0f : shininess;
    shininess = shininess >= 0.0f ? shininess : 0.0f;  // NaN too
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

// The flags left after the checks choose one of these loops once per call, so that the work
// per triangle is attribute calls only. With Material, applied is the material last applied; a
// triangle of another one ends the batch, applies its own and begins the next, so that state
// changes stay outside glBegin/glEnd.
template <bool Flat, bool Smooth, bool Texture, bool Material, bool Colour>
void drawTriangles(const PEKmodel* m, const PEKgroup* g, GLuint& applied)
{
    const GLfloat* colors = m->colors;
    const GLfloat* vertices = m->vertices;
    const GLfloat* normals = m->normals;
    const GLfloat* texcoords = m->texcoords;
    const GLfloat* facetnorms = m->facetnorms;
    const GLuint numvertices = m->numvertices, numnormals = m->numnormals, numtexcoords = m->numtexcoords,
                 numfacetnorms = m->numfacetnorms, numtriangles = m->numtriangles;
    for (GLuint i = 0; i < g->numtriangles; ++i) {
        GLuint t = g->triangles[i];
        if (t >= numtriangles)
            continue;
        const PEKtriangle& tri = m->triangles[t];
        if constexpr (Material) {
            GLuint material = materialIndex(m, tri.material);
            if (material != applied) {
                glEnd();
                applyMaterial(m->materials[material]);
                applied = material;
                glBegin(GL_TRIANGLES);
            }
        }
        if constexpr (Flat)
            glNormal3fv(facetnorms + 3 * static_cast<size_t>(pek::inRange(tri.findex, numfacetnorms)));
        for (int k = 0; k < 3; ++k) {
            if constexpr (Smooth)
                glNormal3fv(normals + 3 * static_cast<size_t>(pek::inRange(tri.nindices[k], numnormals)));
            if constexpr (Texture)
                glTexCoord2fv(texcoords + 2 * static_cast<size_t>(pek::inRange(tri.tindices[k], numtexcoords)));
            const size_t v = 3 * static_cast<size_t>(pek::inRange(tri.vindices[k], numvertices));
            if constexpr (Colour)
                glColor3fv(colors + v);
            glVertex3fv(vertices + v);
        }
    }
}

using DrawLoop = void (*)(const PEKmodel*, const PEKgroup*, GLuint&);

template <bool Flat, bool Smooth, bool Texture, bool Material>
DrawLoop chooseColour(bool colour)
{
    return colour ? drawTriangles<Flat, Smooth, Texture, Material, true>
                  : drawTriangles<Flat, Smooth, Texture, Material, false>;
}

template <bool Flat, bool Smooth, bool Texture>
DrawLoop chooseMaterial(bool material, bool colour)
{
    return material ? chooseColour<Flat, Smooth, Texture, true>(colour)
                    : chooseColour<Flat, Smooth, Texture, false>(colour);
}

template <bool Flat, bool Smooth>
DrawLoop chooseTexture(bool texture, bool material, bool colour)
{
    return texture ? chooseMaterial<Flat, Smooth, true>(material, colour)
                   : chooseMaterial<Flat, Smooth, false>(material, colour);
}

DrawLoop chooseLoop(GLuint mode)
{
    bool texture = mode & PEK_TEXTURE, material = mode & PEK_MATERIAL, colour = mode & PEK_VERTEX_COLOR;
    if (mode & PEK_FLAT)
        return chooseTexture<true, false>(texture, material, colour);
    if (mode & PEK_SMOOTH)
        return chooseTexture<false, true>(texture, material, colour);
    return chooseTexture<false, false>(texture, material, colour);
}

// The line segments, each corner with its texture coordinate and colour as the mode asks, and
// the points with their colours: no normals, which lines and points have none of.
void drawLinesAndPoints(const PEKmodel* m, GLuint mode)
{
    const bool texture = mode & PEK_TEXTURE, colour = mode & PEK_VERTEX_COLOR;
    auto vertex = [&](GLuint index) {
        const size_t v = 3 * static_cast<size_t>(pek::inRange(index, m->numvertices));
        if (colour)
            glColor3fv(m->colors + v);
        glVertex3fv(m->vertices + v);
    };
    if ((mode & PEK_LINES) && m->lines) {
        glBegin(GL_LINES);
        for (GLuint i = 0; i < m->numlines; ++i)
            for (int k = 0; k < 2; ++k) {
                if (texture)
                    glTexCoord2fv(m->texcoords +
                                  2 * static_cast<size_t>(pek::inRange(m->lines[i].tindices[k], m->numtexcoords)));
                vertex(m->lines[i].vindices[k]);
            }
        glEnd();
    }
    if ((mode & PEK_POINTS) && m->points) {
        glBegin(GL_POINTS);
        for (GLuint i = 0; i < m->numpoints; ++i)
            vertex(m->points[i]);
        glEnd();
    }
}

}  // namespace

extern "C" void pekDraw(PEKmodel* model, GLuint mode)
{
    PEK_ASSERT(model);
    PEK_ASSERT(model->vertices);

    // each check sees the mode as the checks before it left it
    auto drop = [&mode](GLuint flag, bool fires, const char* warning) {
        if ((mode & flag) && fires) {
            pek::message(PEK_MESSAGE_WARNING, stdout, {"pekDraw() warning: ", warning});
            mode &= ~flag;
        }
    };
    drop(PEK_FLAT, !model->facetnorms, "flat render mode requested with no facet normals defined.");
    drop(PEK_SMOOTH, !model->normals, "smooth render mode requested with no normals defined.");
    drop(PEK_TEXTURE, !model->texcoords, "texture render mode requested with no texture coordinates defined.");
    drop(PEK_FLAT, mode & PEK_SMOOTH, "flat render mode requested and smooth render mode requested (using smooth).");
    drop(PEK_COLOR, !model->materials, "color render mode requested with no materials defined.");
    drop(PEK_MATERIAL, !model->materials, "material render mode requested with no materials defined.");
    drop(PEK_COLOR, mode & PEK_MATERIAL, "color and material render mode requested using only material mode.");

    if (mode & PEK_COLOR)
        glEnable(GL_COLOR_MATERIAL);
    else if (mode & PEK_MATERIAL)
        glDisable(GL_COLOR_MATERIAL);

    // lines, points and vertex colours are drawn where the model has them, without a warning
    if (!model->colors)
        mode &= ~PEK_VERTEX_COLOR;

    const DrawLoop draw = chooseLoop(mode);
    for (const PEKgroup* group = model->groups; group; group = group->next) {
        GLuint applied = 0;
        if (mode & (PEK_MATERIAL | PEK_COLOR)) {
            applied = materialIndex(model, group->material);
            const PEKmaterial& material = model->materials[applied];
            if (mode & PEK_MATERIAL)
                applyMaterial(material);
            if (mode & PEK_COLOR)
                glColor3fv(material.diffuse);
        }
        glBegin(GL_TRIANGLES);
        draw(model, group, applied);
        glEnd();
    }
    drawLinesAndPoints(model, mode);
}
