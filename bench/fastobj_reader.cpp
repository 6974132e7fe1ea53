// SPDX-License-Identifier: MIT
// fast_obj behind the benchmarks' one call; its implementation is its own fast_obj.c, built as C.
#include "bench/readers.h"

#include <fast_obj.h>

namespace bench {

Read readFastObj(const std::string& path, bool countTriangles)
{
    fastObjMesh* mesh = fast_obj_read(path.c_str());
    if (!mesh)
        return {false, 0, "fast_obj cannot read " + path};
    Read r{true, mesh->position_count, {}};
    if (countTriangles) {
        // it keeps polygons: a face of k corners is k - 2 triangles of a fan
        r.count = 0;
        for (unsigned i = 0; i < mesh->face_count; ++i)
            r.count += mesh->face_vertices[i] - 2u;
    }
    fast_obj_destroy(mesh);
    return r;
}

}  // namespace bench
