// SPDX-License-Identifier: MIT
// Generated texture coordinates: planar projection and sphere map.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixture.h"

using namespace pektest;

TEST(Texcoords, LinearProjectsOntoXZ)
{
    ModelPtr m = loadText("v 1 0 0.5\nv -1 0 -0.5\nv 0 0.25 0\nv 0 -0.25 0\nf 1 2 3\nf 2 3 4\n");
    ASSERT_TRUE(m);
    pekLinearTexture(m.get());
    ASSERT_EQ(m->numtexcoords, 4u);
    // Each coordinate is (position * factor + 1) / 2, with u from x and v from z. The widest
    // extent here is x, 2 units, giving factor 1, so vertex 1 at x 1, z 0.5 lands on (1, 0.75).
    EXPECT_EQ(m->texcoords[2], 1.0f);
    EXPECT_EQ(m->texcoords[3], 0.75f);
    EXPECT_EQ(m->texcoords[4], 0.0f);
    EXPECT_EQ(m->texcoords[5], 0.25f);
    // Pairs count from 1 like the vertices, so slot 0 stays zero.
    EXPECT_EQ(m->texcoords[0], 0.0f);
    // One pair is made per vertex, so each corner's texture index equals its vertex index.
    for (GLuint t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m->triangles[t].tindices[k], m->triangles[t].vindices[k]);

    ModelPtr point = loadText("v 0.5 3 0.25\n");
    pekLinearTexture(point.get());  // one point: factor 1, no division by zero
    EXPECT_EQ(point->texcoords[2], 0.75f);
    EXPECT_EQ(point->texcoords[3], 0.625f);
}

TEST(Texcoords, SphereMapSpecialValues)
{
    ModelPtr m = loadText("vn 1 0 0\nvn -1 0 0\nvn 0 0 1\nvn 0 0 -1\nvn 0 1 0\nvn 0 -1 0\nvn 0.6 0.8 0\n");
    ASSERT_TRUE(m);
    pekSpheremapTexture(m.get());
    ASSERT_EQ(m->numtexcoords, 7u);
    // Normals 1 and 2 lie along x, where no angle around that axis exists, and both give (0, 0).
    const float expected[][2] = {{0, 0}, {0, 0}, {0.49999994f, 0.5f}, {0.49999994f, 0.5f}, {1.0f, 0.5f}};
    for (GLuint i = 1; i <= 5; ++i) {
        EXPECT_EQ(m->texcoords[2 * i], expected[i - 1][0]) << i;
        EXPECT_EQ(m->texcoords[2 * i + 1], expected[i - 1][1]) << i;
    }
    // For (0, -1, 0), asin(-1) plus the rounded half pi 1.570796325 falls just short of zero,
    // about -1.8e-9, and dividing by pi leaves -5.7e-10.
    float tiny = m->texcoords[12];
    EXPECT_LT(tiny, 0.0f);
    EXPECT_NEAR(tiny, -5.7e-10f, 0.05e-10f);
    EXPECT_EQ(m->texcoords[13], 0.5f);
    // Normal 7 has y 0.8 and z 0, so its sine is 0.8 / 0.8 = 1.
    EXPECT_FLOAT_EQ(m->texcoords[14], static_cast<float>((std::asin(1.0) + 1.570796325) / 3.14159265));
    EXPECT_FLOAT_EQ(m->texcoords[15], static_cast<float>(std::acos(0.6) / 3.14159265));
}

TEST(Texcoords, OnlyTrianglesThatAGroupListsAreRewritten)
{
    ModelPtr m = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\nf 1/1 2/1 3/1\n");
    ASSERT_TRUE(m);
    PEKgroup* g = m->groups;
    g->triangles[0] = 99;  // an entry outside the triangles is skipped
    pekLinearTexture(m.get());
    // Triangle 0 lost its only group entry to the 99, so it keeps the index it was loaded with.
    EXPECT_EQ(m->triangles[0].tindices[1], 1u);
    EXPECT_EQ(m->triangles[1].tindices[1], 2u);
}

TEST(Texcoords, PreconditionsAbort)
{
    ModelPtr m = loadText("v 0 0 0\n");
    EXPECT_DEATH(pekLinearTexture(nullptr), "Assertion `model' failed");
    EXPECT_DEATH(pekSpheremapTexture(m.get()), "Assertion `model->normals' failed");
}
