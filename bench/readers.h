// SPDX-License-Identifier: MIT
// The OBJ readers the benchmarks run side by side, each behind one call: pek, the peers,
// tinyobjloader, and the floors (the file read once through one buffer, or on every CPU at once).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

enum class Reader { pek, rapidobj, fastObj, tinyobj, floor, floorAll };

// A read's outcome. count is taken from the reader's result so that no work can be left out:
// triangles (the fans of its polygons) when they were asked for, else any count the reader keeps;
// the floors' newlines.
struct Read {
    bool ok = false;
    size_t count = 0;
    std::string error;
};

// The readers of this build, in the order of the tables: the peers only when their sources were
// found when it was configured.
const std::vector<Reader>& readers();

// The reader's name on the command line and in the tables.
const char* name(Reader reader);

// The reader of that name; false when this build has none.
bool parse(const std::string& name, Reader& reader);

// Reads the whole file at path into the reader's model and frees it. pek uses the threads last set
// with pekSetThreads; rapidobj all hardware threads; floor-all the CPUs the process may use; the
// others one.
Read read(Reader reader, const std::string& path, bool countTriangles);

// The peers, each in a translation unit of its own, built only when their sources are there.
Read readRapidobj(const std::string& path, bool countTriangles);
Read readFastObj(const std::string& path, bool countTriangles);

}  // namespace bench
