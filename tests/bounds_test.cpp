// SPDX-License-Identifier: MIT
// Bounding box: pekUnitize, pekDimensions, pekScale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

using namespace pektest;

namespace {

// std::to_string writes six digits after the point, so the coordinates in the cases have to be
// exact in six decimals, as -0.25 is.
std::string objOf(const std::vector<std::vector<float>>& points)
{
    std::string s;
    for (const auto& p : points)
        s += "v " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
    return s;
}

// Vertices count from 1: vertex i is at 3i to 3i + 2, and the three floats before the first one
// are not a vertex.
std::vector<std::vector<float>> pointsOf(const PEKmodel* m)
{
    std::vector<std::vector<float>> points;
    for (GLuint i = 1; i <= m->numvertices; ++i)
        points.push_back({m->vertices[3 * i], m->vertices[3 * i + 1], m->vertices[3 * i + 2]});
    return points;
}

}  // namespace

TEST(Bounds, Unitize)
{
    // In the box across the origin the extents are 4, 4 and 1 and the centre is (1, 0, 0.5). The
    // scale is 2 / 4 = 0.5, which takes (-1, -2, 0) to (-1, -1, -0.25). Where all extents are 0
    // the scale is 1.
    const struct {
        const char* name;
        std::vector<std::vector<float>> in, out;
        float scale;
    } cases[] = {
        {"box off the origin fits in one call",
         {{1, -1, -1}, {3, 1, 1}, {2, 0, 0}},
         {{-1, -1, -1}, {1, 1, 1}, {0, 0, 0}},
         1.0f},
        {"box across the origin", {{-1, -2, 0}, {3, 2, 1}}, {{-1, -1, -0.25f}, {1, 1, 0.25f}}, 0.5f},
        {"a single vertex moves to the origin", {{2, -4, 1}}, {{0, 0, 0}}, 1.0f},
        {"coincident vertices", {{5, 5, 5}, {5, 5, 5}}, {{0, 0, 0}, {0, 0, 0}}, 1.0f},
        {"already unit", {{-1, -0.5f, 0}, {1, 0.5f, 0}}, {{-1, -0.5f, 0}, {1, 0.5f, 0}}, 1.0f},
        {"no vertices", {}, {}, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = loadText(objOf(c.in));
        ASSERT_TRUE(m);
        EXPECT_EQ(pekUnitize(m.get()), c.scale);
        EXPECT_EQ(pointsOf(m.get()), c.out);
        EXPECT_EQ(pekUnitize(m.get()), 1.0f);  // a unitized model stays as it is
        EXPECT_EQ(pointsOf(m.get()), c.out);
        // The slot before the first vertex is neither moved nor scaled, and it exists even in a
        // model without vertices.
        EXPECT_EQ(m->vertices[0], 0.0f);
    }
}

TEST(Bounds, DimensionsAreTheExtents)
{
    const struct {
        std::vector<std::vector<float>> in;
        std::vector<float> dims;
    } cases[] = {
        {{{1, 0, 0}, {3, 0, 0}}, {2, 0, 0}},
        {{{-1, 2, -5}, {3, 7, -4}}, {4, 5, 1}},
        {{}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        ModelPtr m = loadText(objOf(c.in));
        ASSERT_TRUE(m);
        // Filled with -1 so that the zeros expected for an empty model must have been written by
        // the call.
        GLfloat d[3] = {-1, -1, -1};
        pekDimensions(m.get(), d);
        EXPECT_EQ(std::vector<float>(d, d + 3), c.dims);
    }
}

TEST(Bounds, Scale)
{
    ModelPtr m = loadText(objOf({{1, -2, 3}, {0.5f, 0, -1}}));
    ASSERT_TRUE(m);
    pekScale(m.get(), 2.0f);
    EXPECT_EQ(pointsOf(m.get()), (std::vector<std::vector<float>>{{2, -4, 6}, {1, 0, -2}}));
    EXPECT_EQ(m->vertices[0], 0.0f);
}

TEST(Bounds, PreconditionsAbort)
{
    ModelPtr m = loadText("v 1 2 3\n");
    ASSERT_TRUE(m);
    EXPECT_DEATH(pekUnitize(nullptr), "Assertion `model' failed");
    EXPECT_DEATH(pekDimensions(m.get(), nullptr), "Assertion `dimensions' failed");
    // The statement runs in a child process, so the array freed there is still intact in this one
    // when m is destroyed.
    EXPECT_DEATH(
        {
            std::free(m->vertices);
            m->vertices = nullptr;
            pekUnitize(m.get());
        },
        "Assertion `model->vertices' failed");
}
