// SPDX-License-Identifier: MIT
// Fuzz target: a model read from the input, with some indices scrambled, through every geometry operation.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pek/internal.h"
#include "pek/objreader.h"
#include "tests/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // the first bytes choose the crease angle and which indices to scramble
    float angle = data[0] * (360.0f / 255.0f) - 90.0f;
    uint8_t scramble = data[1], seed = data[2];
    pektest::MemoryOpener opener;
    opener.add("fuzz.obj", {reinterpret_cast<const char*>(data) + 3, size - 3});
    PEKmodel* m;
    try {
        m = pek::loadOBJ("fuzz.obj", opener);
    } catch (const pek::Failure&) {
        return 0;
    }
    if (m->numtriangles && (scramble & 1))
        m->triangles[seed % m->numtriangles].vindices[seed % 3] = 0xffffffffu - seed;
    if (m->numtriangles && (scramble & 2) && m->groups->numtriangles)
        m->groups->triangles[0] = m->numtriangles + seed;
    pekDimensions(m, m->position);
    pekUnitize(m);
    pekScale(m, 0.5f);
    pekFacetNormals(m);
    if (m->numtriangles && (scramble & 4))
        m->triangles[seed % m->numtriangles].findex = 0x80000000u + seed;
    pekVertexNormals(m, angle);
    pekReverseWinding(m);
    pekLinearTexture(m);
    pekSpheremapTexture(m);
    pekFacetNormals(m);
    if (m->numtriangles && (scramble & 8))
        m->triangles[seed % m->numtriangles].findex = 0x80000000u + seed;
    pekSmoothingGroupNormals(m);
    pekDelete(m);
    return 0;
}
