// SPDX-License-Identifier: MIT
// What pek_agree compares between the readers: a model's materials per triangle, its colours,
// lines, points, smoothing groups and material fields, in a form every reader can be put into.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace agree {

struct Material {
    std::string name;
    std::array<float, 3> ambient{}, diffuse{}, specular{}, emission{};
    float shininess = 0;  // Ns as written
    float ior = 0, opacity = 0;
    int illum = 0;
    std::map<std::string, std::string> maps;  // map statement ("map_Kd", "bump", ...) -> name as written
};

// A reader's material in the summary's form, its maps left for the reader to add. The fields come
// as the MTL statements that set them are named, Ka Kd Ks Ke Ns Ni d illum; a colour is anything
// whose first three elements are its channels.
template <class Colour>
Material material(std::string name, const Colour& ka, const Colour& kd, const Colour& ks, const Colour& ke, float ns,
                  float ni, float d, int illum)
{
    Material m;
    m.name = std::move(name);
    m.ambient = {ka[0], ka[1], ka[2]};
    m.diffuse = {kd[0], kd[1], kd[2]};
    m.specular = {ks[0], ks[1], ks[2]};
    m.emission = {ke[0], ke[1], ke[2]};
    m.shininess = ns;
    m.ior = ni;
    m.opacity = d;
    m.illum = illum;
    return m;
}

struct Summary {
    bool ok = false;
    std::string error;
    // per triangle of each face's fan, in file order: its material's name, "" where the reader has
    // none for it
    std::vector<std::string> triangleMaterials;
    std::vector<uint32_t> triangleSmoothing;        // per triangle; empty when the reader keeps none
    std::vector<float> colors;                      // 3 per vertex, 0-based; empty when none
    std::vector<std::array<uint32_t, 2>> segments;  // 1-based vertex indices of each line segment
    std::vector<uint32_t> points;                   // 1-based vertex indices
    std::vector<Material> materials;                // the reader's table, its own order
    bool keepsPoints = true, keepsSmoothing = true;
};

#ifdef PEK_BENCH_RAPIDOBJ
Summary readRapidobj(const std::string& path);
#endif

}  // namespace agree
