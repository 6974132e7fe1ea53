// SPDX-License-Identifier: MIT
// The invariants every loaded model keeps, checked by tests and fuzzers alike.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "pek/pek.h"

namespace pektest {

namespace detail {

// Whether path ends in a map's name, as written or with each '\' read as '/', or in its last
// part after its last '/' or '\'.
inline bool endsInMapName(const std::string& path, std::string name)
{
    // The size test comes before the subtraction, which is unsigned and would wrap for a tail
    // longer than the path. An empty tail is refused because it would match every path, and a name
    // ending in a separator gives one below.
    auto endsIn = [&](const std::string& tail) {
        return !tail.empty() && path.size() >= tail.size() &&
               path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Both separators count, so "tex\wood.png" is cut at 3 and its last part "wood.png" matches
    // "models/wood.png". With no separator, cut is npos and the whole name alone is tried.
    size_t cut = name.find_last_of("/\\");
    if (endsIn(name) || (cut != std::string::npos && endsIn(name.substr(cut + 1))))
        return true;
    // The name was taken by value, so rewriting it leaves the caller's string alone. This matters
    // for a name that ends in '\': its last part is empty, but "tex\" becomes "tex/" and matches
    // "models/tex/".
    for (char& c : name)
        c = c == '\\' ? '/' : c;
    return endsIn(name);
}

}  // namespace detail

// Empty when the model is consistent; otherwise what is wrong.
// confined: the load was confined to the model's folder, where a map may have a name and no path.
inline std::string invariantViolation(const PEKmodel* m, bool confined = false)
{
    if (!m->pathname)
        return "no pathname";
    if (!m->vertices || !m->triangles)
        return "vertices or triangles not allocated";
    // Comparing the two conditions catches both directions: a count without an array, and an array
    // without a count. The other optional arrays are held to the same rule.
    if ((m->numnormals == 0) != (m->normals == nullptr))
        return "normals and numnormals disagree";
    if ((m->numtexcoords == 0) != (m->texcoords == nullptr))
        return "texcoords and numtexcoords disagree";
    // This limits the check to models fresh from loading; one given facet normals afterwards fails
    // here.
    if (m->facetnorms || m->numfacetnorms)
        return "facet normals after loading";
    if ((m->nummaterials == 0) != (m->materials == nullptr))
        return "materials and nummaterials disagree";
    if (m->materials && std::strcmp(m->materials[0].name, "default") != 0)
        return "material 0 is not default";
    for (GLuint i = 0; i < m->nummaterials; ++i) {
        if (!m->materials[i].name)
            return "a material without a name";
        for (const PEKtexture& t : m->materials[i].maps) {
            // A path or a type needs a name beside it. A name without a path passes only for a
            // confined load.
            if ((t.path && !t.name) || (!t.path && t.name && !confined) || (t.type && !t.name))
                return "a map's strings without its name";
            // the path ends in the name, as written or with each '\' read as '/', or in its last
            // part: the name itself, or any of them beside the library
            if (t.path && !detail::endsInMapName(t.path, t.name))
                return "a map's path does not end in its name";
        }
    }
    // One counter per triangle, raised for each group entry that refers to it. The walk over the
    // groups fills the counters, the node count and the total, which are judged after the loop.
    std::vector<int> seen(m->numtriangles, 0);
    GLuint groups = 0;
    unsigned long long total = 0;
    const PEKgroup* last = nullptr;
    for (const PEKgroup* g = m->groups; g; g = g->next) {
        ++groups;
        last = g;
        total += g->numtriangles;
        // Starting at g->next compares each pair of groups once. The cost grows with the square of
        // the number of groups.
        for (const PEKgroup* h = g->next; h; h = h->next)
            if (std::strcmp(g->name, h->name) == 0)
                return "two groups named \"" + std::string(g->name) + "\"";
        for (GLuint i = 0; i < g->numtriangles; ++i) {
            GLuint t = g->triangles[i];
            // This must come before the counter is raised, since t indexes seen, which has
            // numtriangles elements.
            if (t >= m->numtriangles)
                return "group entry out of range";
            // Entries must strictly ascend, so a repeat within one group fails here too: 4, 7, 7
            // stops at the third entry. A repeat across two groups is left to the counters.
            if (i > 0 && t <= g->triangles[i - 1])
                return "group entries not in file order";
            ++seen[t];
        }
        // Without a material table the limit becomes 1, so 0 is the one index accepted. The
        // triangles' own materials follow the same rule.
        if (g->material >= (m->nummaterials ? m->nummaterials : 1))
            return "group material out of range";
    }
    if (groups != m->numgroups)
        return "numgroups does not match the list";
    // last stays null for an empty list, so a model without any group is refused as well.
    // pekAddGroup puts new groups at the head, which keeps the earlier "default" at the tail.
    if (!last || std::strcmp(last->name, "default") != 0)
        return "the list does not end at default";
    // The total is wider than GLuint so that a sum of large counts does not wrap round to a
    // matching value.
    if (total != m->numtriangles)
        return "group triangle counts do not add up";
    // A matching total is not enough. With three triangles and groups {0, 1} and {1}, the total is
    // 3, but the counters read 1, 2, 0 and triangle 1 is reported.
    for (GLuint t = 0; t < m->numtriangles; ++t)
        if (seen[t] != 1)
            return "triangle " + std::to_string(t) + " is not in exactly one group";
    for (GLuint t = 0; t < m->numtriangles; ++t) {
        if (m->triangles[t].findex != 0)
            return "findex set by the reader";
        if (m->triangles[t].material >= (m->nummaterials ? m->nummaterials : 1))
            return "triangle " + std::to_string(t) + "'s material out of range";
    }
    if ((m->numlines == 0) != (m->lines == nullptr))
        return "lines and numlines disagree";
    if ((m->numpoints == 0) != (m->points == nullptr))
        return "points and numpoints disagree";
    if ((m->numobjects == 0) != (m->objects == nullptr))
        return "objects and numobjects disagree";
    for (GLuint i = 0; i < m->numobjects; ++i) {
        const PEKobject& o = m->objects[i];
        // An object runs up to the start of the next, and the last one up to the end of the
        // triangles. With 12 triangles and starts 0 and 5, the counts must be 5 and 7. Triangles
        // before the first object's start are allowed.
        GLuint end = i + 1 < m->numobjects ? m->objects[i + 1].firsttriangle : m->numtriangles;
        if (!o.name)
            return "an object without a name";
        // The order is tested first because end - firsttriangle is unsigned and would wrap if the
        // starts ran backwards. An object without triangles passes when its start equals end.
        if (o.firsttriangle > end || o.numtriangles != end - o.firsttriangle)
            return "object " + std::to_string(i) + " does not end where the next begins";
    }
    // Elements are numbered from 1 in these arrays, so slot 0 must stay zero. Texture coordinates
    // have two floats each, hence k < 2: texcoords[2] already belongs to element 1.
    for (int k = 0; k < 3; ++k) {
        if (m->vertices[k] != 0.0f)
            return "vertex slot 0 written";
        if (m->normals && m->normals[k] != 0.0f)
            return "normal slot 0 written";
        if (m->texcoords && k < 2 && m->texcoords[k] != 0.0f)
            return "texcoord slot 0 written";
        if (m->colors && m->colors[k] != 0.0f)
            return "colour slot 0 written";
    }
    return {};
}

namespace detail {

// Equal pointers cover the case of two nulls. A null and an empty string count as different.
inline bool sameString(const char* a, const char* b)
{
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

// Two null arrays are equal whatever the length, so callers can pass the size of an optional array
// without testing for it. One null against an allocated array is a difference.
inline bool sameBytes(const void* a, const void* b, size_t bytes)
{
    return a == b || (a && b && std::memcmp(a, b, bytes) == 0);
}

}  // namespace detail

// Empty when the two materials hold the same values, byte for byte, and strings of the same
// content; otherwise the first field that differs. Field by field: the records have padding.
inline std::string materialDifference(const PEKmaterial& x, const PEKmaterial& y)
{
    // Comparing bytes is stricter than == for 0.0 against -0.0, which differ, and lets a NaN equal
    // itself when the bits agree. The reference parameters keep array types, so sizeof covers a
    // whole array.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (!detail::sameString(x.name, y.name))
        return "name";
    // Every comparison is made while the table is built; the loop after it then picks the first
    // failure, so the order of the rows decides which field is reported.
    const struct {
        const char* field;
        bool same;
    } values[] = {
        {"diffuse", same(x.diffuse, y.diffuse)},
        {"ambient", same(x.ambient, y.ambient)},
        {"specular", same(x.specular, y.specular)},
        {"emmissive", same(x.emmissive, y.emmissive)},
        {"shininess", same(x.shininess, y.shininess)},
        {"opacity", same(x.opacity, y.opacity)},
        {"ior", same(x.ior, y.ior)},
        {"transmission", same(x.transmission, y.transmission)},
        {"illum", same(x.illum, y.illum)},
        {"roughness", same(x.roughness, y.roughness)},
        {"metallic", same(x.metallic, y.metallic)},
        {"sheen", same(x.sheen, y.sheen)},
        {"clearcoat", same(x.clearcoat, y.clearcoat)},
        {"clearcoatroughness", same(x.clearcoatroughness, y.clearcoatroughness)},
        {"anisotropy", same(x.anisotropy, y.anisotropy)},
        {"anisotropyrotation", same(x.anisotropyrotation, y.anisotropyrotation)},
    };
    for (const auto& v : values)
        if (!v.same)
            return v.field;
    for (int i = 0; i < PEK_MAP_COUNT; ++i) {
        const PEKtexture &a = x.maps[i], &b = y.maps[i];
        const struct {
            const char* field;
            bool same;
        } fields[] = {
            {"name", detail::sameString(a.name, b.name)},
            {"path", detail::sameString(a.path, b.path)},
            {"offset", same(a.offset, b.offset)},
            {"scale", same(a.scale, b.scale)},
            {"turbulence", same(a.turbulence, b.turbulence)},
            {"bumpmultiplier", same(a.bumpmultiplier, b.bumpmultiplier)},
            {"base", same(a.base, b.base)},
            {"gain", same(a.gain, b.gain)},
            {"boost", same(a.boost, b.boost)},
            {"resolution", same(a.resolution, b.resolution)},
            {"clamp", same(a.clamp, b.clamp)},
            {"blendu", same(a.blendu, b.blendu)},
            {"blendv", same(a.blendv, b.blendv)},
            {"channel", same(a.channel, b.channel)},
            {"type", detail::sameString(a.type, b.type)},
        };
        for (const auto& f : fields)
            if (!f.same)
                return "map " + std::to_string(i) + " " + f.field;
    }
    return {};
}

// Empty when the two models hold the same data, byte for byte; otherwise the first difference.
// The pathname, which only says where a model was read from, is left to the caller.
inline std::string modelDifference(const PEKmodel* a, const PEKmodel* b)
{
    using detail::sameBytes;
    if (!detail::sameString(a->mtllibname, b->mtllibname))
        return "mtllibname";
    // These counts must agree before any array is compared: the lengths below come from a alone,
    // and a shorter array in b would be read past its end.
    if (a->numvertices != b->numvertices || a->numnormals != b->numnormals || a->numtexcoords != b->numtexcoords ||
        a->numfacetnorms != b->numfacetnorms || a->numtriangles != b->numtriangles ||
        a->nummaterials != b->nummaterials || a->numgroups != b->numgroups)
        return "counts";
    // The extra element is the unused slot 0, which is compared too. Two vertices of width 3 take
    // 4 * 3 * 3 = 36 bytes. The cast comes before the addition so that the largest count does not
    // wrap to 0.
    auto floats = [](GLuint count, int width) { return sizeof(GLfloat) * width * (static_cast<size_t>(count) + 1); };
    if (!sameBytes(a->vertices, b->vertices, floats(a->numvertices, 3)))
        return "vertices";
    if (!sameBytes(a->normals, b->normals, floats(a->numnormals, 3)))
        return "normals";
    if (!sameBytes(a->texcoords, b->texcoords, floats(a->numtexcoords, 2)))
        return "texcoords";
    if (!sameBytes(a->facetnorms, b->facetnorms, floats(a->numfacetnorms, 3)))
        return "facetnorms";
    // Triangles are numbered from 0, so there is no extra slot to add.
    if (!sameBytes(a->triangles, b->triangles, sizeof(PEKtriangle) * a->numtriangles))
        return "triangles";
    if (!sameBytes(a->colors, b->colors, floats(a->numvertices, 3)))
        return "colors";
    // The count is tested first in the same condition, so the bytes are read only when both arrays
    // have the same length. The points work likewise.
    if (a->numlines != b->numlines || !sameBytes(a->lines, b->lines, sizeof(PEKline) * a->numlines))
        return "lines";
    if (a->numpoints != b->numpoints || !sameBytes(a->points, b->points, sizeof(GLuint) * a->numpoints))
        return "points";
    for (GLuint i = 0; i < a->nummaterials; ++i) {
        std::string difference = materialDifference(a->materials[i], b->materials[i]);
        if (!difference.empty())
            return "material " + std::to_string(i) + " " + difference;
    }
    const PEKgroup *g = a->groups, *h = b->groups;
    // The lists are walked in step, so the same groups in another order count as a difference. The
    // triangle counts are compared before the entries, whose length comes from g.
    for (; g && h; g = g->next, h = h->next)
        if (!detail::sameString(g->name, h->name) || g->numtriangles != h->numtriangles || g->material != h->material ||
            !sameBytes(g->triangles, h->triangles, sizeof(GLuint) * g->numtriangles))
            return "group \"" + std::string(g->name) + "\"";
    // A node left over on either side means the lists differ in length, even though the numgroups
    // fields agreed.
    if (g || h)
        return "group lists";
    if (a->numobjects != b->numobjects)
        return "numobjects";
    for (GLuint i = 0; i < a->numobjects; ++i) {
        const PEKobject &x = a->objects[i], &y = b->objects[i];
        if (!detail::sameString(x.name, y.name) || x.firsttriangle != y.firsttriangle ||
            x.numtriangles != y.numtriangles)
            return "object " + std::to_string(i);
    }
    if (!sameBytes(a->position, b->position, sizeof a->position))
        return "position";
    return {};
}

}  // namespace pektest
