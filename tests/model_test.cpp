// SPDX-License-Identifier: MIT
// Model lifecycle and lookups: pekDelete, pekFindGroup, pekAddGroup, pekFindMaterial, assertions, arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fixture.h"
#include "pek/internal.h"

using namespace pektest;

TEST(Model, AddGroupPutsNewGroupsAtTheHead)
{
    ModelPtr m = loadText("");
    ASSERT_TRUE(m);
    PEKgroup* a = pekAddGroup(m.get(), "a");
    EXPECT_EQ(m->groups, a);
    EXPECT_STREQ(a->name, "a");
    EXPECT_EQ(a->numtriangles, 0u);
    EXPECT_EQ(a->triangles, nullptr);
    EXPECT_EQ(a->material, 0u);
    EXPECT_EQ(pekAddGroup(m.get(), "a"), a);
    EXPECT_EQ(m->numgroups, 2u);
    EXPECT_EQ(pekFindGroup(m.get(), "a"), a);
    EXPECT_EQ(pekFindGroup(m.get(), "A"), nullptr);
    EXPECT_STREQ(pekFindGroup(m.get(), "default")->name, "default");
}

TEST(Model, FindMaterialWithoutTable)
{
    ModelPtr m = loadText("");
    ASSERT_TRUE(m);
    ChildResult r = runChild([&] { std::printf("%u\n", pekFindMaterial(m.get(), "x")); });
    EXPECT_EQ(r.out, "pekFindMaterial():  can't find material \"x\".\n0\n");
}

TEST(Model, DeleteFreesComputedArrays)
{
    // the sanitizer build reports any leak of the arrays hung on the model
    ModelPtr m = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_TRUE(m);
    m->facetnorms = static_cast<GLfloat*>(std::calloc(6, sizeof(GLfloat)));
    m->numfacetnorms = 1;
}

TEST(Model, PreconditionsAbortInTheStandardFormat)
{
    EXPECT_DEATH(pekDelete(nullptr), "pek:[0-9]+: pekDelete: Assertion `model' failed");
    EXPECT_DEATH(pekFindGroup(nullptr, "a"), "Assertion `model' failed");
    EXPECT_DEATH(pekAddGroup(nullptr, "a"), "Assertion `model' failed");
    EXPECT_DEATH(pekFindMaterial(nullptr, "a"), "Assertion `model' failed");
}

TEST(Model, OutOfMemoryIsOneLineAndExitStatus1)
{
#ifdef PEK_TEST_UNDER_SANITIZER
    GTEST_SKIP() << sanitizerSkip;
#else
    TempDir dir;
    std::string many;
    many.reserve(16 << 20);
    for (int i = 0; i < 8 << 20; ++i)
        many += "v\n";  // 8 M vertices: 96 MB of array from a 16 MB file
    std::string path = dir.write("many.obj", many);

    ChildResult read = runChild([&] {
        capMemory(48 << 20);
        pekReadOBJ(path.c_str());
    });
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.err, "pekReadOBJ() failed: out of memory\n");

    ChildResult load = runChild([&] {
        capMemory(48 << 20);
        char error[128] = "";
        PEKmodel* m = pekLoadOBJ(path.c_str(), error, sizeof error);
        std::printf("%s %s\n", m ? "model" : "null", error);
    });
    EXPECT_EQ(load.status, 0);
    EXPECT_EQ(load.out, "null pekReadOBJ() failed: out of memory\n");

    std::string faces = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 1 << 20; ++i)
        faces += "f 1 2 3\n";
    std::string facesPath = dir.write("faces.obj", faces);
    ChildResult facets = runChild([&] {
        pekSetThreads(1);  // workers leave malloc arenas behind, address space the cap would not count
        PEKmodel* m = pekReadOBJ(facesPath.c_str());
        capMemory(4 << 20);  // 1 M facet normals need 12 MB
        pekFacetNormals(m);
    });
    EXPECT_EQ(facets.status, 1);
    EXPECT_EQ(facets.err, "pekFacetNormals() failed: out of memory\n");

    // vertices without triangles: 1 M of them need 4 MB of corner lists and 44 MB of notices, which
    // must not need a buffer of their own; 8 M of them with no room for the lists fail in one line
    std::string unused;
    for (int i = 0; i < 1 << 20; ++i)
        unused += "v\n";
    std::string unusedPath = dir.write("unused.obj", unused);
    const std::string notice = "pekVertexNormals(): vertex w/o a triangle\n";
    struct Case {
        const char* name;
        std::string path;
        size_t headroom;
        int status;
        std::string err;
    } normals[] = {
        {"room for the lists", unusedPath, 16 << 20, 0,
         [&] {
             std::string all;
             for (int i = 0; i < 1 << 20; ++i)
                 all += notice;
             return all;
         }()},
        {"no room for the lists", path, 64 << 10, 1, "pekVertexNormals() failed: out of memory\n"},
    };
    for (const Case& c : normals) {
        SCOPED_TRACE(c.name);
        ChildResult r = runChild([&] {
            pekSetThreads(1);
            PEKmodel* m = pekReadOBJ(c.path.c_str());
            pekFacetNormals(m);
            capMemory(c.headroom);
            pekVertexNormals(m, 90);
        });
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err == c.err) << r.err.substr(0, 200);  // 44 MB: not printed whole
    }
#endif
}

TEST(Model, ALargeArrayStaysOneMappingUnderItsHugePageAdvice)
{
    // split in three, a mapping could not be moved by mremap when the array grows: it would be copied
    const size_t count = 16 << 20;
    GLfloat* array = pek::allocate<GLfloat>(count);
    auto start = reinterpret_cast<uintptr_t>(array), end = start + count * sizeof(GLfloat);
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    ASSERT_TRUE(maps);
    bool found = false;
    for (char line[512]; std::fgets(line, sizeof line, maps);) {
        char* rest = nullptr;
        uintptr_t from = std::strtoull(line, &rest, 16), to = std::strtoull(rest + 1, nullptr, 16);
        if (from <= start && start < to) {
            found = true;
            EXPECT_GE(to, end) << line;
        }
    }
    std::fclose(maps);
    EXPECT_TRUE(found);
    std::free(array);
}
