// SPDX-License-Identifier: MIT
// What pek_agree compares between the readers: a model's materials per triangle, its colours,
// lines, points, smoothing groups and material fields, in a form every reader can be put into.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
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
