// SPDX-License-Identifier: MIT
// pek, tinyobjloader and the floors behind the benchmarks' one call, and the choice among the readers.
#include "bench/readers.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <tiny_obj_loader.h>

#include "pek/pek.h"

namespace bench {

namespace {

Read readPek(const std::string& path)
{
    char error[256];
    PEKmodel* m = pekLoadOBJ(path.c_str(), error, sizeof error);
    if (!m)
        return {false, 0, error};
    Read r{true, m->numtriangles, {}};
    pekDelete(m);
    return r;
}

Read readTinyobj(const std::string& path, bool countTriangles)
{
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.mtl_search_path = std::filesystem::path(path).parent_path().string();
    if (!reader.ParseFromFile(path, config))
        return {false, 0, reader.Error()};
    Read r{true, reader.GetAttrib().vertices.size(), {}};
    if (countTriangles) {
        r.count = 0;
        for (const tinyobj::shape_t& s : reader.GetShapes())
            r.count += s.mesh.num_face_vertices.size();
    }
    return r;
}

// The least any reader of the file does on one thread: its bytes copied out of the page cache
// through one 1 MiB buffer (unbuffered stdio, so that fread copies once), and every byte looked at
// once, by memchr, to count the newlines.
Read readFloor(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {false, 0, "cannot open " + path};
    std::setvbuf(f, nullptr, _IONBF, 0);
    constexpr size_t size = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[size]);
    size_t newlines = 0, n;
    while ((n = std::fread(buffer.get(), 1, size, f)) > 0)
        for (const char *p = buffer.get(), *end = p + n; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));
             ++p)
            ++newlines;
    bool ok = !std::ferror(f);
    std::fclose(f);
    return {ok, newlines, ok ? "" : "cannot read " + path};
}

// The least a reader of the file on every CPU does: each thread preads the next 1 MiB of the
// file into a buffer of its own and counts its newlines, the threads started for the read as a
// reader that keeps none would start them.
Read readFloorAll(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return {false, 0, "cannot open " + path};
    cpu_set_t set;
    unsigned threads = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
    constexpr size_t size = 1 << 20;
    std::atomic<size_t> next{0}, newlines{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        std::unique_ptr<char[]> buffer(new char[size]);
        size_t own = 0;
        for (;;) {
            off_t at = static_cast<off_t>(next.fetch_add(1) * size);
            ssize_t n = ::pread(fd, buffer.get(), size, at);
            if (n < 0)
                failed = true;
            if (n <= 0)
                break;
            for (const char *p = buffer.get(), *end = p + n;
                 (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
                ++own;
        }
        newlines += own;
    };
    std::vector<std::thread> crew;
    for (unsigned t = 1; t < threads; ++t)
        crew.emplace_back(work);
    work();
    for (std::thread& t : crew)
        t.join();
    ::close(fd);
    return {!failed, newlines, failed ? "cannot read " + path : ""};
}

}  // namespace

const std::vector<Reader>& readers()
{
    static const std::vector<Reader> list = {Reader::pek,
#ifdef PEK_BENCH_RAPIDOBJ
                                             Reader::rapidobj,
#endif
#ifdef PEK_BENCH_FAST_OBJ
                                             Reader::fastObj,
#endif
                                             Reader::tinyobj,  Reader::floor, Reader::floorAll};
    return list;
}

const char* name(Reader reader)
{
    switch (reader) {
    case Reader::pek: return "pek";
    case Reader::rapidobj: return "rapidobj";
    case Reader::fastObj: return "fast_obj";
    case Reader::tinyobj: return "tinyobj";
    case Reader::floor: return "floor";
    case Reader::floorAll: return "floor-all";
    }
    return "?";
}

bool parse(const std::string& text, Reader& reader)
{
    for (Reader r : readers())
        if (text == name(r)) {
            reader = r;
            return true;
        }
    return false;
}

Read read(Reader reader, const std::string& path, bool countTriangles)
{
    switch (reader) {
    case Reader::pek: return readPek(path);
    case Reader::rapidobj:
#ifdef PEK_BENCH_RAPIDOBJ
        return readRapidobj(path, countTriangles);
#else
        break;
#endif
    case Reader::fastObj:
#ifdef PEK_BENCH_FAST_OBJ
        return readFastObj(path, countTriangles);
#else
        break;
#endif
    case Reader::tinyobj: return readTinyobj(path, countTriangles);
    case Reader::floor: return readFloor(path);
    case Reader::floorAll: return readFloorAll(path);
    }
    return {false, 0, std::string(name(reader)) + " is not in this build"};
}

}  // namespace bench
