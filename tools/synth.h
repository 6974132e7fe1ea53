// SPDX-License-Identifier: MIT
// Deterministic synthetic OBJ models for benchmarks and memory measurements.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace synth {

// How the coordinates are written: six decimals (%.6f), as most exporters write them, or the 9
// significant digits (%.9g) that bring every float back exactly, as exporters that round-trip
// their floats write them (and many scanned models are).
enum class Digits { fixed6, significant9 };

// A height-field grid of n x n vertices, like a scanned surface. With attributes, every vertex
// has v, vt and vn lines and the faces are v/t/n quads; without, plain v lines and triangles.
inline bool writeGrid(const std::string& path, int n, bool attributes, Digits digits = Digits::fixed6)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    static char buffer[1 << 20];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    const bool fixed = digits == Digits::fixed6;
    const char* v = fixed ? "v %.6f %.6f %.6f\n" : "v %.9g %.9g %.9g\n";
    const char* vt = fixed ? "vt %.6f %.6f\n" : "vt %.9g %.9g\n";
    const char* vn = fixed ? "vn %.6f %.6f %.6f\n" : "vn %.9g %.9g %.9g\n";
    std::fprintf(f, "# synthetic %dx%d grid\n", n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double u = x / double(n - 1), w = y / double(n - 1);
            double h = 0.1 * std::sin(u * 12.9898) * std::cos(w * 78.233);
            std::fprintf(f, v, u * 2 - 1, h, w * 2 - 1);
        }
    if (attributes) {
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                std::fprintf(f, vt, x / double(n - 1), y / double(n - 1));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                double a = x * 0.001, b = y * 0.0007;
                double nx = std::sin(a) * 0.1, nz = std::cos(b) * 0.1, ny = std::sqrt(1 - nx * nx - nz * nz);
                std::fprintf(f, vn, nx, ny, nz);
            }
    }
    std::fprintf(f, "g surface\n");
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            int a = y * n + x + 1, b = a + 1, c = a + n + 1, d = a + n;
            if (attributes)
                std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
            else
                std::fprintf(f, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
        }
    return std::fclose(f) == 0;
}

}  // namespace synth
