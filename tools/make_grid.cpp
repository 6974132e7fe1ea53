// SPDX-License-Identifier: MIT
// make_grid: writes synth.h's height-field grid, the benchmarks' scanned-mesh stand-in, to a file.
#include <cstdio>
#include <cstdlib>

#include "synth.h"

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoi(argv[2]) < 2) {
        std::fprintf(stderr, "usage: make_grid FILE.obj N   (N x N vertices with v, vt and vn; 2 (N-1)^2 triangles)\n");
        return 2;
    }
    if (!synth::writeGrid(argv[1], std::atoi(argv[2]), true)) {
        std::fprintf(stderr, "make_grid: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
