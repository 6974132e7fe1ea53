// SPDX-License-Identifier: MIT
// Smoothing-group vertex normals: sharing within a group, group 0, numbering, unused vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixture.h"

using namespace pektest;

namespace {

const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
// two faces meeting at a right angle along the edge from vertex 1 to vertex 3
const std::string bent = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n";

ModelPtr withSmoothingNormals(const std::string& obj)
{
    ModelPtr m = loadText(obj);
    pekFacetNormals(m.get());
    pekSmoothingGroupNormals(m.get());
    return m;
}

}  // namespace

TEST(SmoothingGroupNormals, SharedOnlyWithinANonzeroGroup)
{
    const struct {
        const char* name;
        std::string obj;
        GLuint count;
        std::vector<std::vector<GLuint>> indices;
    } cases[] = {
        {"one group shares one normal per vertex", square + "s 1\nf 1 2 3\nf 1 3 4\n", 4, {{1, 2, 3}, {1, 3, 4}}},
        // numbered as pekVertexNormals numbers what it does not average: the last triangle first
        {"group 0 keeps every facet normal", square + "s off\nf 1 2 3\nf 1 3 4\n", 6, {{2, 3, 5}, {1, 4, 6}}},
        {"two groups share nothing", square + "s 1\nf 1 2 3\ns 2\nf 1 3 4\n", 6, {{1, 3, 4}, {2, 5, 6}}},
        {"a bend within one group is smoothed", bent + "s 5\nf 1 2 3\nf 1 3 4\n", 4, {{1, 2, 3}, {1, 3, 4}}},
        // at a vertex, group 0's corners come first, then each group's shared normal by number
        {"groups and group 0 at one vertex",
         square + "s 2\nf 1 2 3\ns 0\nf 1 3 4\ns 2\nf 1 4 2\n",
         7,
         {{2, 3, 5}, {1, 4, 6}, {2, 7, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = withSmoothingNormals(c.obj);
        EXPECT_EQ(m->numnormals, c.count);
        EXPECT_EQ(corners(m.get(), &PEKtriangle::nindices), c.indices);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m->normals[k], 0.0f);
    }
    ModelPtr smooth = withSmoothingNormals(bent + "s 5\nf 1 2 3\nf 1 3 4\n");
    EXPECT_FLOAT_EQ(smooth->normals[3], std::sqrt(0.5f));  // vertex 1: (1,0,1) normalised
    EXPECT_FLOAT_EQ(smooth->normals[5], std::sqrt(0.5f));
}

TEST(SmoothingGroupNormals, OneGroupIsPekVertexNormalsAtAnyAngle)
{
    // a closed box, every face in one group: at each vertex every facet is within 180 degrees
    // of the others, so both operations average the same normals in the same order
    const std::string box = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\ns 1\n"
                            "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    ModelPtr groups = withSmoothingNormals(box);
    ModelPtr crease = loadText(box);
    pekFacetNormals(crease.get());
    pekVertexNormals(crease.get(), 180);
    ASSERT_EQ(groups->numnormals, crease->numnormals);
    EXPECT_EQ(corners(groups.get(), &PEKtriangle::nindices), corners(crease.get(), &PEKtriangle::nindices));
    EXPECT_EQ(std::vector<GLfloat>(groups->normals, groups->normals + 3 * (groups->numnormals + 1)),
              std::vector<GLfloat>(crease->normals, crease->normals + 3 * (crease->numnormals + 1)));
}

TEST(SmoothingGroupNormals, DegenerateUnusedAndBadCorners)
{
    // triangle 1 has no area, nor has triangle 3 with its vertex outside the array (NaN facet
    // normals): each keeps its own, the others still share theirs; the corner outside gets 0
    ModelPtr m = withSmoothingNormals(square + "v 2 0 0\ns 1\nf 1 2 3\nf 1 2 5\nf 1 3 4\nf 1 9 3\n");
    EXPECT_EQ(corners(m.get(), &PEKtriangle::nindices),
              (std::vector<std::vector<GLuint>>{{1, 4, 6}, {3, 5, 9}, {1, 6, 8}, {2, 0, 7}}));
    EXPECT_EQ(m->numnormals, 9u);
    EXPECT_TRUE(std::isnan(m->normals[3 * 3]));
    EXPECT_EQ(m->normals[3 * 1 + 2], 1.0f);

    ChildResult r = runChild([] {
        ModelPtr unused = withSmoothingNormals(square + "v 9 9 9\nf 1 2 3\n");
        if (unused->numnormals != 3)
            _exit(3);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pekSmoothingGroupNormals(): vertex w/o a triangle\n"
                     "pekSmoothingGroupNormals(): vertex w/o a triangle\n");

    ModelPtr again = withSmoothingNormals(square + "s 1\nf 1 2 3\nf 1 3 4\n");
    pekSmoothingGroupNormals(again.get());  // replaces the normals it made
    EXPECT_EQ(again->numnormals, 4u);
}

TEST(SmoothingGroupNormals, PreconditionsAbort)
{
    ModelPtr m = loadText(square + "f 1 2 3\n");
    EXPECT_DEATH(pekSmoothingGroupNormals(nullptr), "Assertion `model' failed");
    EXPECT_DEATH(pekSmoothingGroupNormals(m.get()), "Assertion `model->facetnorms' failed");
}
