// SPDX-License-Identifier: MIT
// rapidobj behind the benchmarks' one call. Its header bundles its own fast_float, so this file is
// compiled alone, with that namespace renamed, apart from the fast_float pek's reader uses.
#include "bench/readers.h"

#include <rapidobj.hpp>

namespace bench {

// ParseFile alone, with its polygons kept: its own triangulation is an ear-clipping pass that pek
// does not do (pek's time includes its fans, so this is the stricter comparison).
Read readRapidobj(const std::string& path, bool countTriangles)
{
    rapidobj::Result result = rapidobj::ParseFile(path);
    if (result.error)
        return {false, 0, result.error.code.message()};
    Read r{true, result.attributes.positions.size(), {}};
    if (countTriangles) {
        r.count = 0;
        for (const rapidobj::Shape& s : result.shapes)
            for (uint8_t corners : s.mesh.num_face_vertices)
                r.count += corners - 2u;
    }
    return r;
}

}  // namespace bench
