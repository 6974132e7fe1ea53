// SPDX-License-Identifier: MIT
// pek_agree: reads each model with pek, rapidobj and fast_obj and says where they keep the same
// per-face materials, smoothing groups, vertex colours, lines, points and material fields.
//
// pek_agree [FILE.obj...]: without files, the real models beside the project and a set of
// generated files that use each of those statements. Prints one line per file and reader, and
// the first difference of each kind; exits 1 when a reader that keeps a kind disagrees on it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#ifdef PEK_BENCH_FAST_OBJ
#include <fast_obj.h>
#endif

#include "bench/agree.h"
#include "pek/pek.h"

namespace fs = std::filesystem;

namespace {

using agree::Material;
using agree::Summary;

// Ns back on its own scale: pek keeps it on OpenGL's 0 to 128.
float writtenShininess(GLfloat shininess)
{
    // Ns 96 is held as 12.288, and 12.288 / 128 * 1000 gives 96 back. Any rounding in the last
    // bits is absorbed by the relative tolerance of near().
    return shininess / 128.0f * 1000.0f;
}

// Everything is copied out of pek's model, so the Summary stays valid after pekDelete. When the
// load fails, ok stays false and error holds pek's message.
Summary readPek(const std::string& path)
{
    Summary s;
    char error[512] = "";
    PEKmodel* m = pekLoadOBJ(path.c_str(), error, sizeof error);
    if (!m) {
        s.error = error;
        return s;
    }
    s.ok = true;
    for (GLuint t = 0; t < m->numtriangles; ++t) {
        const PEKtriangle& tri = m->triangles[t];
        // record 0 is pek's "default": what a face before any usemtl, or of a missing name, takes
        const bool named = m->materials && tri.material > 0 && tri.material < m->nummaterials;
        // The bounds test comes first, so the table is indexed only with 1 to nummaterials - 1.
        // compare() skips the entries that are "" here.
        s.triangleMaterials.push_back(named ? m->materials[tri.material].name : "");
        s.triangleSmoothing.push_back(tri.smoothing);
    }
    // pek's vertex arrays are 1-based, so floats 0 to 2 are a placeholder and are skipped. With 4
    // vertices the range is floats 3 to 14, 12 in all, which matches the Summary's 0-based layout.
    if (m->colors)
        s.colors.assign(m->colors + 3, m->colors + 3 * (static_cast<size_t>(m->numvertices) + 1));
    for (GLuint i = 0; i < m->numlines; ++i)
        s.segments.push_back({m->lines[i].vindices[0], m->lines[i].vindices[1]});
    s.points.assign(m->points, m->points + m->numpoints);
    // Entry k names the statement kept in p.maps[k], so the order has to follow pek's map
    // numbering. The other readers use the same spellings, because compare() looks maps up by key.
    static const char* const keys[PEK_MAP_COUNT] = {"map_Ka", "map_Kd",   "map_Ks", "map_Ns", "map_d",
                                                    "map_Ke", "map_Bump", "disp",   "refl",   "norm",
                                                    "map_Pr", "map_Pm",   "map_Ps"};
    // Record 0 is pek's own default and not a material of the file; comparing it would report a
    // missing material.
    for (GLuint i = 1; i < m->nummaterials; ++i) {
        const PEKmaterial& p = m->materials[i];
        Material out = agree::material(p.name, p.ambient, p.diffuse, p.specular, p.emmissive,
                                       writtenShininess(p.shininess), p.ior, p.opacity, p.illum);
        for (int k = 0; k < PEK_MAP_COUNT; ++k)
            if (p.maps[k].name)
                out.maps[keys[k]] = p.maps[k].name;
        s.materials.push_back(std::move(out));
    }
    pekDelete(m);
    return s;
}

#ifdef PEK_BENCH_FAST_OBJ
// Walks fast_obj's flat face list, which holds line elements and faces together, and sorts them
// into segments and triangle materials. The two flags cleared here make compare() skip points and
// smoothing.
Summary readFastObj(const std::string& path)
{
    Summary s;
    s.keepsPoints = false;  // it has no points and no smoothing groups
    s.keepsSmoothing = false;
    fastObjMesh* m = fast_obj_read(path.c_str());
    if (!m) {
        s.error = "fast_obj cannot read it";
        return s;
    }
    s.ok = true;
    // a face before any usemtl takes its material 0, which is also the first material named: it
    // cannot say which, so only faces after a usemtl are compared (the comparison skips pek's "")
    unsigned index = 0;
    // index is where the corners of face f begin in the flat index array. It has to advance for
    // line elements too, or the faces after one would read the wrong corners.
    for (unsigned f = 0; f < m->face_count; ++f) {
        const unsigned corners = m->face_vertices[f];
        // A polyline of n corners gives n - 1 segments. The test k + 1 < corners also holds for 0
        // corners, where an unsigned corners - 1 would wrap around.
        if (m->face_lines && m->face_lines[f]) {
            for (unsigned k = 0; k + 1 < corners; ++k)
                s.segments.push_back({m->indices[index + k].p, m->indices[index + k + 1].p});
        } else {
            const unsigned id = m->face_materials ? m->face_materials[f] : 0;
            const std::string name = id < m->material_count && !m->materials[id].fallback && m->materials[id].name
                                         ? m->materials[id].name
                                         : "";
            // One entry per triangle of the fan, so that the list lines up with pek's: 2 for a
            // quad, none for fewer than 3 corners.
            for (unsigned t = 0; t + 2 < corners; ++t)
                s.triangleMaterials.push_back(name);
        }
        index += corners;
    }
    // Entry 0 is a placeholder, hence the test for more than 1 and the start at float 3. A
    // color_count of 5 means 4 vertices and 12 floats.
    if (m->color_count > 1)
        s.colors.assign(m->colors + 3, m->colors + 3 * static_cast<size_t>(m->color_count));
    for (unsigned i = 0; i < m->material_count; ++i) {
        const fastObjMaterial& p = m->materials[i];
        if (p.fallback)
            continue;
        Material out = agree::material(p.name ? p.name : "", p.Ka, p.Kd, p.Ks, p.Ke, p.Ns, p.Ni, p.d, p.illum);
        const std::pair<const char*, unsigned> maps[] = {
            {"map_Ka", p.map_Ka}, {"map_Kd", p.map_Kd}, {"map_Ks", p.map_Ks},    {"map_Ns", p.map_Ns},
            {"map_d", p.map_d},   {"map_Ke", p.map_Ke}, {"map_Bump", p.map_bump}};
        for (const auto& [key, map] : maps)
            if (map > 0 && map < m->texture_count && m->textures[map].name)
                out.maps[key] = m->textures[map].name;
        s.materials.push_back(std::move(out));
    }
    fast_obj_destroy(m);
    return s;
}
#endif

// The allowance is relative: around 96 it is 0.00096, so 96.0005 passes and 96.002 does not. It
// shrinks with the values, so 0 matches only 0, through the a == b test. A NaN is near nothing,
// itself included.
bool near(float a, float b)
{
    return a == b || std::fabs(a - b) <= 1e-5f * std::fmax(std::fabs(a), std::fabs(b));
}

bool near3(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return near(a[0], b[0]) && near(a[1], b[1]) && near(a[2], b[2]);
}

// One kind compared: how many entries agreed, and the first that did not.
struct Kind {
    explicit Kind(const char* kind) : name(kind) {}
    const char* name;
    size_t compared = 0, differ = 0;
    std::string first;
    void check(bool same, const std::string& what)
    {
        ++compared;
        // The && keeps differ from counting entries that agree. Texts are collected for the first
        // 8 differences while the count goes on, so 10 differences leave 8 texts; main tests the
        // same 8 before it adds "; ...".
        if (!same && differ++ < 8)
            first += (first.empty() ? "" : "; ") + what;
    }
};

std::string text(float v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// The two sides are not interchangeable: pek's materials and maps are walked and looked up in the
// peer, so one that only the peer has is not reported. A kind that is not checked keeps compared
// at 0, and main leaves it out.
std::vector<Kind> compare(const Summary& own, const Summary& other)
{
    Kind materials{"face materials"}, smoothing{"smoothing"}, colors{"colors"}, lines{"lines"}, points{"points"},
        fields{"material fields"};
    // Lists of different length cannot be matched index by index, so the length itself becomes one
    // difference. Colours and segments are treated the same way.
    if (own.triangleMaterials.size() != other.triangleMaterials.size())
        materials.check(false, "triangles " + std::to_string(own.triangleMaterials.size()) + " against " +
                                   std::to_string(other.triangleMaterials.size()));
    else
        for (size_t t = 0; t < own.triangleMaterials.size(); ++t)
            if (!own.triangleMaterials[t].empty())
                materials.check(own.triangleMaterials[t] == other.triangleMaterials[t],
                                "triangle " + std::to_string(t) + ": " + own.triangleMaterials[t] + " against \"" +
                                    other.triangleMaterials[t] + "\"");
    // A length mismatch needs no entry here: the readers that keep smoothing fill this list
    // together with triangleMaterials, so the face materials have reported it already.
    if (other.keepsSmoothing && own.triangleSmoothing.size() == other.triangleSmoothing.size())
        for (size_t t = 0; t < own.triangleSmoothing.size(); ++t)
            smoothing.check(own.triangleSmoothing[t] == other.triangleSmoothing[t],
                            "triangle " + std::to_string(t) + ": " + std::to_string(own.triangleSmoothing[t]) +
                                " against " + std::to_string(other.triangleSmoothing[t]));
    if (!own.colors.empty() || !other.colors.empty()) {
        // Colours are compared exactly, since the read functions copy them without scaling. Each
        // float is one check: float 7 is the green of vertex 7 / 3 + 1 = 3.
        if (own.colors.size() != other.colors.size())
            colors.check(false, "floats " + std::to_string(own.colors.size()) + " against " +
                                    std::to_string(other.colors.size()));
        else
            for (size_t i = 0; i < own.colors.size(); ++i)
                colors.check(own.colors[i] == other.colors[i], "vertex " + std::to_string(i / 3 + 1) + ": " +
                                                                   text(own.colors[i]) + " against " +
                                                                   text(other.colors[i]));
    }
    if (own.segments.size() != other.segments.size())
        lines.check(false, "segments " + std::to_string(own.segments.size()) + " against " +
                               std::to_string(other.segments.size()));
    else
        for (size_t i = 0; i < own.segments.size(); ++i)
            lines.check(own.segments[i] == other.segments[i], "segment " + std::to_string(i));
    // The whole list is one check, so its count is 1 of 1 however many points differ.
    if (other.keepsPoints)
        points.check(own.points == other.points,
                     "points " + std::to_string(own.points.size()) + " against " + std::to_string(other.points.size()));
    // a name that several libraries define is matched occurrence by occurrence
    std::map<std::string, int> seen;
    // skip is the number of earlier entries of this name in pek's table. With red defined twice,
    // the second red starts at skip 1: the peer's first red lowers it to 0 and its second is
    // taken. Other names leave skip alone, since && stops before the decrement.
    for (const Material& m : own.materials) {
        const Material* o = nullptr;
        int skip = seen[m.name]++;
        for (const Material& c : other.materials)
            if (c.name == m.name && skip-- == 0) {
                o = &c;
                break;
            }
        if (!o) {
            fields.check(false, m.name + ": not in its table");
            continue;
        }
        const std::string at = m.name + ": ";
        fields.check(near3(m.ambient, o->ambient), at + "Ka");
        fields.check(near3(m.diffuse, o->diffuse), at + "Kd");
        fields.check(near3(m.specular, o->specular), at + "Ks");
        fields.check(near3(m.emission, o->emission), at + "Ke");
        fields.check(near(m.shininess, o->shininess),
                     at + "Ns " + text(m.shininess) + " against " + text(o->shininess));
        fields.check(near(m.ior, o->ior), at + "Ni " + text(m.ior) + " against " + text(o->ior));
        fields.check(near(m.opacity, o->opacity), at + "d " + text(m.opacity) + " against " + text(o->opacity));
        if (m.illum >= 0)  // pek's -1: not given, where each peer has a default of its own
            fields.check(m.illum == o->illum,
                         at + "illum " + std::to_string(m.illum) + " against " + std::to_string(o->illum));
        for (const auto& [key, name] : m.maps) {
            // keepsPoints serves here as the mark that the peer is not fast_obj. For such a peer a
            // missing map is a difference; for fast_obj a map is checked only when its table has
            // that key.
            auto it = o->maps.find(key);
            if (it != o->maps.end() || other.keepsPoints)  // fast_obj keeps only the classic maps
                fields.check(it != o->maps.end() && it->second == name,
                             at + key + " \"" + name + "\" against \"" +
                                 (it == o->maps.end() ? std::string("(none)") : it->second) + "\"");
        }
    }
    return {materials, smoothing, colors, lines, points, fields};
}

// Whether a reader's model has anything of a kind, so that kinds no file uses are not listed.
bool present(const Summary& s, const std::string& kind)
{
    // The names are those compare() gives its Kinds. One that matches no test, as "material
    // fields" does, falls through to the materials at the end, so a renamed Kind would be judged
    // by that list.
    if (kind == "face materials")
        return std::any_of(s.triangleMaterials.begin(), s.triangleMaterials.end(),
                           [](const std::string& n) { return !n.empty(); });
    if (kind == "smoothing")
        return std::any_of(s.triangleSmoothing.begin(), s.triangleSmoothing.end(), [](uint32_t g) { return g != 0; });
    if (kind == "colors")
        return !s.colors.empty();
    if (kind == "lines")
        return !s.segments.empty();
    if (kind == "points")
        return !s.points.empty();
    return !s.materials.empty();
}

// Binary mode keeps the line ends as written on Windows too. The temporary stream closes at the
// end of the statement, before a reader opens the file.
void write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Files that use every statement compared, written once into a folder of their own.
std::vector<std::string> generated(const fs::path& dir)
{
    fs::create_directories(dir);
    write(dir / "first.mtl",
          "newmtl red\nKa 0.1 0 0\nKd 0.8 0.1 0.1\nKs 0.5 0.5 0.5\nNs 96\nKe 0.2 0 0\nNi 1.45\nd 0.75\nillum 2\n"
          "map_Kd -s 2 2 1 -o 0.5 0 0 red.png\nbump -bm 0.5 red_bump.png\n"
          "newmtl green\nKa 0 0.1 0\nKd 0.1 0.8 0.1\nNs 10\nTr 0.25\nillum 1\nmap_Kd green tiles.png\nmap_Ks "
          "shine_ks.png\n"
          "map_d alpha.png\nmap_Ns shine.png\nmap_Ka amb.png\nmap_Ke glow.png\n");
    // Defines red a second time with other values, which exercises the matching by occurrence in
    // compare().
    write(dir / "second.mtl",
          "newmtl blue\nKa 0 0 0.1\nKd 0.1 0.1 0.8\nNs 20\nPr 0.4\nPm 0.9\nnorm blue_normal.png\nmap_Pr rough.png\n"
          "disp height.png\nrefl -type sphere env.png\n"
          "newmtl red\nKa 0.3 0.3 0.3\nKd 1 1 1\nNs 30\n");
    // Eleven triangles, with blue carried on across the g line and one face under a name no
    // library defines. Triangles 0 and 9 have no material and are skipped by compare().
    write(dir / "materials.obj",
          "mtllib first.mtl\nmtllib second.mtl\n"
          "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nvt 0 0\nvt 1 0\nvt 1 1\n"
          "f 1 2 3\nusemtl red\nf 1 2 3 4\nusemtl green\nf 1 3 4\nf 4 5 6\nusemtl blue\nf 1 2 3\n"
          "g side\nf 2 3 4\nusemtl red\nf 3 4 5 6\nusemtl missing\nf 1 2 3\nusemtl blue\nf 5 6 1\n");
    // rapidobj takes one library only: the same faces with the first library alone
    write(dir / "one_library.obj",
          "mtllib first.mtl\n"
          "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\n"
          "f 1 2 3\nusemtl red\nf 1 2 3 4\nusemtl green\nf 1 3 4\nf 4 5 6\ng side\nf 2 3 4\nusemtl red\nf 3 4 5 6\n");
    // Vertex 3 has no colour while its neighbours do, so the readers also have to agree on the
    // value that fills the gap.
    write(dir / "colors.obj", "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 1 1 0\nv 0 1 0 0.25 0.5 0.75\nf 1 2 3\nf 1 3 4\n");
    // Yields five segments, 1-2, 2-3, 3-4, 1-3 and 4-3, and the points 1, 2, 4 and 2. Negative
    // indices count back from the last vertex, so -1 is 4 and -3 is 2.
    write(dir / "lines_points.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\n"
                                    "l 1 2 3 4\nl 1/1 3/2\np 1 2\np 4\nf 1 2 3\nl -1 -2\np -3\n");
    write(dir / "smoothing.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
                                 "f 1 2 3\ns 1\nf 1 3 4\nf 2 3 5\ns off\nf 1 2 5\ns 4\nf 1 2 3 4\ns 0\nf 3 4 5\n");
    write(dir / "objects.obj",
          "o first\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\no second\nvp 0.5 0.5\nv 0 1 0\nf 1 3 4\ng g1\nf 2 3 4\n");
    std::vector<std::string> files;
    for (const char* name : {"materials", "one_library", "colors", "lines_points", "smoothing", "objects"})
        files.push_back((dir / (std::string(name) + ".obj")).string());
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files(argv + 1, argv + argc);
    if (files.empty()) {
        files = generated(fs::temp_directory_path() / "pek-agree-v3");
        const fs::path real = fs::path(PEK_SOURCE_DIR) / "../shared/models/real";
        std::vector<std::string> models;
        if (fs::is_directory(real))
            for (const auto& e : fs::directory_iterator(real))
                if (e.path().extension() == ".obj")
                    models.push_back(e.path().string());
        std::sort(models.begin(), models.end());
        files.insert(files.end(), models.begin(), models.end());
    }
    struct Peer {
        const char* name;
        Summary (*read)(const std::string&);
    };
    const Peer peers[] = {
#ifdef PEK_BENCH_RAPIDOBJ
        {"rapidobj", agree::readRapidobj},
#endif
#ifdef PEK_BENCH_FAST_OBJ
        {"fast_obj", readFastObj},
#endif
    };
    bool allAgree = true;
    for (const std::string& file : files) {
        const Summary own = readPek(file);
        const std::string name = fs::path(file).filename().string();
        // A file that pek or a peer cannot read is reported and passed over. It leaves allAgree as
        // it is, so the exit status speaks only of comparisons that took place.
        if (!own.ok) {
            std::printf("%-28s pek cannot read it: %s\n", name.c_str(), own.error.c_str());
            continue;
        }
        for (const Peer& peer : peers) {
            const Summary other = peer.read(file);
            if (!other.ok) {
                std::printf("%-28s %-9s cannot read it: %s\n", name.c_str(), peer.name, other.error.c_str());
                continue;
            }
            std::string line, differences;
            for (const Kind& k : compare(own, other)) {
                // Drops kinds that were not checked, and those that agree only because both sides
                // are empty: two empty point lists still count as one check in compare(). A kind
                // with differences is listed in any case.
                if (k.compared == 0 || (!k.differ && !present(own, k.name) && !present(other, k.name)))
                    continue;
                line += std::string(line.empty() ? "" : ", ") + k.name + (k.differ ? " DIFFER" : " agree");
                if (k.differ) {
                    allAgree = false;
                    differences += std::string("    ") + k.name + ": " + std::to_string(k.differ) + " of " +
                                   std::to_string(k.compared) + ": " + k.first + (k.differ > 8 ? "; ..." : "") + "\n";
                }
            }
            std::printf("%-28s %-9s %s\n%s", name.c_str(), peer.name,
                        line.empty() ? "(nothing to compare)" : line.c_str(), differences.c_str());
        }
    }
    return allAgree ? 0 : 1;
}
