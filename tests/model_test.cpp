// Model lifecycle and lookups: pekDelete, pekFindGroup, pekAddGroup, pekFindMaterial, assertions.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"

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
