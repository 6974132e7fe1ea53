// SPDX-License-Identifier: MIT
// rapidobj's model put into pek_agree's summary; compiled alone, its bundled fast_float renamed.
#include <rapidobj.hpp>

#include "bench/agree.h"

namespace agree {

namespace {

// Its indices are 0-based and resolved; pek's are 1-based.
uint32_t oneBased(int index)
{
    return static_cast<uint32_t>(index + 1);
}

}  // namespace

// Triangles, lines and points are appended shape by shape, while colours and materials belong to
// the whole file. Faces come with their own corner counts, so the fan is counted here.
Summary readRapidobj(const std::string& path)
{
    Summary s;
    rapidobj::Result r = rapidobj::ParseFile(path);
    if (r.error) {
        s.error = r.error.code.message() + (r.error.line.empty() ? "" : ": " + r.error.line);
        return s;
    }
    s.ok = true;
    for (const rapidobj::Shape& shape : r.shapes) {
        const rapidobj::Mesh& mesh = shape.mesh;
        for (size_t f = 0; f < mesh.num_face_vertices.size(); ++f) {
            // An id of -1 means no material. The sign is tested before the cast to size_t, which
            // would turn it into a huge index.
            const int id = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
            const std::string name =
                id >= 0 && static_cast<size_t>(id) < r.materials.size() ? r.materials[id].name : "";
            const uint32_t group = f < mesh.smoothing_group_ids.size() ? mesh.smoothing_group_ids[f] : 0;
            // A quad adds its name and group twice, so that both lists line up with pek's.
            for (int t = 0; t + 2 < mesh.num_face_vertices[f]; ++t) {
                s.triangleMaterials.push_back(name);
                s.triangleSmoothing.push_back(group);
            }
        }
        // at is where the current polyline starts in the shape's flat index list. With counts 4
        // and 2 the first gives 3 segments from 0 and the second 1 segment from 4, so at moves by
        // n and not by the number of segments.
        size_t at = 0;
        for (int32_t n : shape.lines.num_line_vertices) {
            for (int32_t k = 0; k + 1 < n; ++k)
                s.segments.push_back({oneBased(shape.lines.indices[at + k].position_index),
                                      oneBased(shape.lines.indices[at + k + 1].position_index)});
            at += static_cast<size_t>(n);
        }
        for (const rapidobj::Index& p : shape.points.indices)
            s.points.push_back(oneBased(p.position_index));
    }
    // These colours have no placeholder in front, unlike pek's, and are taken whole.
    s.colors.assign(r.attributes.colors.begin(), r.attributes.colors.end());
    for (const rapidobj::Material& m : r.materials) {
        Material out =
            material(m.name, m.ambient, m.diffuse, m.specular, m.emission, m.shininess, m.ior, m.dissolve, m.illum);
        // The keys are spelled as in readPek, since compare() looks them up by name. An empty
        // texture name leaves no key.
        const std::pair<const char*, const std::string*> maps[] = {
            {"map_Ka", &m.ambient_texname},   {"map_Kd", &m.diffuse_texname},
            {"map_Ks", &m.specular_texname},  {"map_Ns", &m.specular_highlight_texname},
            {"map_d", &m.alpha_texname},      {"map_Ke", &m.emissive_texname},
            {"map_Bump", &m.bump_texname},    {"disp", &m.displacement_texname},
            {"refl", &m.reflection_texname},  {"norm", &m.normal_texname},
            {"map_Pr", &m.roughness_texname}, {"map_Pm", &m.metallic_texname},
            {"map_Ps", &m.sheen_texname}};
        for (const auto& [key, name] : maps)
            if (!name->empty())
                out.maps[key] = *name;
        s.materials.push_back(std::move(out));
    }
    return s;
}

}  // namespace agree
