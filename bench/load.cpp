// SPDX-License-Identifier: MIT
// Loads one OBJ file with one of the benchmarks' readers, for peak-memory measurements with
// /usr/bin/time -v; with pek, prints the bytes of the model's own arrays, the least it could take.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/readers.h"
#include "pek/pek.h"

namespace {

// Adds up sizes from the model's counts and its group list without asking the allocator, so heap
// overhead is not in the sum.
size_t modelBytes(const PEKmodel* m)
{
    // The vertex, normal and texcoord arrays count one element beyond their number: 8 vertices
    // give 3 * 9 floats, 108 bytes. Null normals or texcoords add nothing.
    size_t bytes = sizeof(PEKmodel) + sizeof(GLfloat) * 3 * (m->numvertices + 1) +
                   (m->normals ? sizeof(GLfloat) * 3 * (m->numnormals + 1) : 0) +
                   (m->texcoords ? sizeof(GLfloat) * 2 * (m->numtexcoords + 1) : 0) +
                   sizeof(PEKtriangle) * m->numtriangles + sizeof(PEKmaterial) * m->nummaterials;
    for (const PEKgroup* g = m->groups; g; g = g->next)
        bytes += sizeof(PEKgroup) + sizeof(GLuint) * g->numtriangles + std::strlen(g->name) + 1;
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::Reader reader = bench::Reader::pek;
    // argv[2] is parsed only when present; without it the reader stays pek.
    if (argc < 2 || argc > 4 || (argc > 2 && !bench::parse(argv[2], reader))) {
        std::string names;
        for (bench::Reader r : bench::readers())
            names += std::string(names.empty() ? "" : "|") + bench::name(r);
        std::fprintf(stderr, "usage: pek_load file.obj [%s] [threads for pek: 0 for all]\n", names.c_str());
        return 2;
    }
    if (reader != bench::Reader::pek) {
        // Passing true asks for triangles, which the floors ignore: their count is newlines, hence
        // the label chosen below.
        bench::Read r = bench::read(reader, argv[1], true);
        if (!r.ok) {
            std::fprintf(stderr, "%s\n", r.error.c_str());
            return 1;
        }
        std::printf("%s: %zu %s\n", bench::name(reader), r.count,
                    reader == bench::Reader::floor || reader == bench::Reader::floorAll ? "lines" : "triangles");
        return 0;
    }
    // Set before the read, which uses the count; text that is no number becomes 0, like a missing
    // argument.
    pekSetThreads(argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 0);
    PEKmodel* m = pekReadOBJ(argv[1]);
    // Measured before pekDelete, since it walks the live group list.
    size_t bytes = modelBytes(m);
    std::printf("pek: %u triangles, model arrays: %zu bytes (%.1f MiB)\n", m->numtriangles, bytes, bytes / 1048576.0);
    pekDelete(m);
    return 0;
}
