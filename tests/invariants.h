// The invariants every loaded model keeps, checked by tests and fuzzers alike.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "pek/pek.h"

namespace pektest {

// Empty when the model is consistent; otherwise what is wrong.
inline std::string invariantViolation(const PEKmodel* m)
{
    if (!m->pathname)
        return "no pathname";
    if (!m->vertices || !m->triangles)
        return "vertices or triangles not allocated";
    if ((m->numnormals == 0) != (m->normals == nullptr))
        return "normals and numnormals disagree";
    if ((m->numtexcoords == 0) != (m->texcoords == nullptr))
        return "texcoords and numtexcoords disagree";
    if (m->facetnorms || m->numfacetnorms)
        return "facet normals after loading";
    if ((m->nummaterials == 0) != (m->materials == nullptr))
        return "materials and nummaterials disagree";
    if (m->materials && std::strcmp(m->materials[0].name, "default") != 0)
        return "material 0 is not default";
    for (GLuint i = 0; i < m->nummaterials; ++i)
        if (!m->materials[i].name)
            return "a material without a name";
    std::vector<int> seen(m->numtriangles, 0);
    GLuint groups = 0;
    unsigned long long total = 0;
    const PEKgroup* last = nullptr;
    for (const PEKgroup* g = m->groups; g; g = g->next) {
        ++groups;
        last = g;
        total += g->numtriangles;
        for (const PEKgroup* h = g->next; h; h = h->next)
            if (std::strcmp(g->name, h->name) == 0)
                return "two groups named \"" + std::string(g->name) + "\"";
        for (GLuint i = 0; i < g->numtriangles; ++i) {
            GLuint t = g->triangles[i];
            if (t >= m->numtriangles)
                return "group entry out of range";
            if (i > 0 && t <= g->triangles[i - 1])
                return "group entries not in file order";
            ++seen[t];
        }
        if (g->material >= (m->nummaterials ? m->nummaterials : 1))
            return "group material out of range";
    }
    if (groups != m->numgroups)
        return "numgroups does not match the list";
    if (!last || std::strcmp(last->name, "default") != 0)
        return "the list does not end at default";
    if (total != m->numtriangles)
        return "group triangle counts do not add up";
    for (GLuint t = 0; t < m->numtriangles; ++t)
        if (seen[t] != 1)
            return "triangle " + std::to_string(t) + " is not in exactly one group";
    for (GLuint t = 0; t < m->numtriangles; ++t)
        if (m->triangles[t].findex != 0)
            return "findex set by the reader";
    for (int k = 0; k < 3; ++k) {
        if (m->vertices[k] != 0.0f)
            return "vertex slot 0 written";
        if (m->normals && m->normals[k] != 0.0f)
            return "normal slot 0 written";
        if (m->texcoords && k < 2 && m->texcoords[k] != 0.0f)
            return "texcoord slot 0 written";
    }
    return {};
}

} // namespace pektest
