// Loads one OBJ file with pek (or tinyobjloader) and prints the bytes of the model's own arrays,
// for peak-memory measurements with /usr/bin/time -v.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <tiny_obj_loader.h>

#include "pek/pek.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pek_load file.obj [tinyobj]\n");
        return 2;
    }
    if (argc > 2 && std::strcmp(argv[2], "tinyobj") == 0) {
        tinyobj::ObjReader reader;
        tinyobj::ObjReaderConfig config;
        config.mtl_search_path = std::filesystem::path(argv[1]).parent_path().string();
        if (!reader.ParseFromFile(argv[1], config))
            return 1;
        std::printf("tinyobj loaded %zu vertices\n", reader.GetAttrib().vertices.size() / 3);
        return 0;
    }
    PEKmodel* m = pekReadOBJ(argv[1]);
    size_t bytes = sizeof(PEKmodel) + sizeof(GLfloat) * 3 * (m->numvertices + 1) +
                   (m->normals ? sizeof(GLfloat) * 3 * (m->numnormals + 1) : 0) +
                   (m->texcoords ? sizeof(GLfloat) * 2 * (m->numtexcoords + 1) : 0) +
                   sizeof(PEKtriangle) * m->numtriangles + sizeof(PEKmaterial) * m->nummaterials;
    for (const PEKgroup* g = m->groups; g; g = g->next)
        bytes += sizeof(PEKgroup) + sizeof(GLuint) * g->numtriangles + std::strlen(g->name) + 1;
    std::printf("model arrays: %zu bytes (%.1f MiB)\n", bytes, bytes / 1048576.0);
    pekDelete(m);
    return 0;
}
