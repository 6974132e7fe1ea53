// SPDX-License-Identifier: MIT
// Facet normals and winding reversal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fixture.h"

using namespace pektest;

namespace {

// Normals lie three floats apiece, so normal i starts at 3 * i. Slot 0 is the zero slot and the
// real ones start at 1.
std::vector<float> facet(const PEKmodel* m, GLuint i)
{
    return {m->facetnorms[3 * i], m->facetnorms[3 * i + 1], m->facetnorms[3 * i + 2]};
}

}  // namespace

TEST(Facets, NormalsAndReversal)
{
    // Counter-clockwise in the xy plane: (1 0 0) x (0 1 0) = (0 0 1).
    ModelPtr m = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\nf 1/1/1 2/1/1 3/1/1\n");
    ASSERT_TRUE(m);
    pekFacetNormals(m.get());
    ASSERT_EQ(m->numfacetnorms, 1u);
    EXPECT_EQ(m->triangles[0].findex, 1u);
    EXPECT_EQ(facet(m.get(), 1), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(facet(m.get(), 0), (std::vector<float>{0, 0, 0}));

    // A copy, for the comparison at the end; t below is a reference and follows each reversal.
    PEKtriangle before = m->triangles[0];
    pekReverseWinding(m.get());
    const PEKtriangle& t = m->triangles[0];
    // The outer corners change places and the middle one stays.
    EXPECT_EQ(std::vector<GLuint>(t.vindices, t.vindices + 3), (std::vector<GLuint>{3, 2, 1}));
    EXPECT_EQ(t.findex, 1u);
    EXPECT_EQ(facet(m.get(), 1), (std::vector<float>{-0.0f, -0.0f, -1}));
    // The comparison above cannot tell, because -0 equals 0; only the sign bit shows it.
    EXPECT_TRUE(std::signbit(m->facetnorms[3]));  // sign flip only: 0 becomes -0
    // Element 5 is the z of vertex normal 1, at 3 * 1 + 2.
    EXPECT_EQ(m->normals[5], -1.0f);
    pekFacetNormals(m.get());
    // Computing afresh from the reversed corners agrees with the flipped normal.
    EXPECT_EQ(facet(m.get(), 1)[2], -1.0f);

    pekReverseWinding(m.get());
    pekReverseWinding(m.get());
    pekReverseWinding(m.get());
    // Four reversals in all, an even number, restore the triangle byte for byte.
    EXPECT_EQ(std::memcmp(&m->triangles[0], &before, sizeof before), 0);
}

TEST(Facets, ReversalSwapsOnlyIndicesThatExist)
{
    ModelPtr m = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_TRUE(m);
    PEKtriangle& t = m->triangles[0];
    // Values that a swap with corner 2 would carry away.
    t.nindices[0] = 7;
    t.tindices[0] = 8;
    pekReverseWinding(m.get());
    EXPECT_EQ(t.nindices[0], 7u);  // no normals, no texture coordinates: left alone
    EXPECT_EQ(t.tindices[0], 8u);
    // Shows that the reversal did take place.
    EXPECT_EQ(t.vindices[0], 3u);
}

TEST(Facets, EdgeCases)
{
    ModelPtr none = loadText("v 0 0 0\n");
    ASSERT_TRUE(none);
    pekFacetNormals(none.get());
    EXPECT_EQ(none->numfacetnorms, 0u);
    // Without triangles the array still exists, for slot 0.
    EXPECT_NE(none->facetnorms, nullptr);

    // degenerate, repeated call, and indices outside the vertex array (read as the zero slot)
    ModelPtr m = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 2\nf 2 3 0\nf 2 3 99\nf 4294967295 2 3\n");
    ASSERT_TRUE(m);
    pekFacetNormals(m.get());
    // Slot 0 and four normals, 15 floats.
    std::vector<float> first(m->facetnorms, m->facetnorms + 3 * 5);
    pekFacetNormals(m.get());
    // Bytes are compared because the first normal is NaN, which is unequal even to itself.
    EXPECT_EQ(std::memcmp(first.data(), m->facetnorms, first.size() * sizeof(float)), 0);
    // Corners 2 and 2 coincide, so the cross product has length zero and scaling it divides 0 by
    // 0.
    EXPECT_TRUE(std::isnan(m->facetnorms[3]) && std::isnan(m->facetnorms[4]) && std::isnan(m->facetnorms[5]));
    // The zero slot lies at the origin, like vertex 1, so these three faces all get the normal of
    // 1 2 3.
    for (GLuint i = 2; i <= 4; ++i)
        EXPECT_EQ(facet(m.get(), i), (std::vector<float>{0, 0, 1})) << i;
}

TEST(Facets, PreconditionsAbort)
{
    EXPECT_DEATH(pekFacetNormals(nullptr), "Assertion `model' failed");
    EXPECT_DEATH(pekReverseWinding(nullptr), "Assertion `model' failed");
}
