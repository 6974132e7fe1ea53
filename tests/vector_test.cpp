// SPDX-License-Identifier: MIT
// The private vector functions: comparison edges, signed zeros, NaN, normalisation.
#include <gtest/gtest.h>

#include <cmath>

#include "pek/vector.h"

// EXPECT_EQ alone cannot settle two of these cases: NaN equals nothing and -0 equals +0, so isnan
// and signbit look at the result instead. Together they pin pekMax to returning its second
// argument only if that is strictly greater, which a comparison with NaN never is.
TEST(Vector, MaxAndAbs)
{
    const float nan = NAN;
    EXPECT_EQ(pekMax(2.0f, 2.0f), 2.0f);
    EXPECT_EQ(pekMax(1.0f, nan), 1.0f);
    EXPECT_TRUE(std::isnan(pekMax(nan, 1.0f)));
    EXPECT_TRUE(std::signbit(pekMax(-0.0f, 0.0f)));  // +0 is not strictly greater
    EXPECT_EQ(pekMax(-1.0f, 3.0f), 3.0f);
    EXPECT_TRUE(std::signbit(pekAbs(-0.0f)));
    EXPECT_EQ(pekAbs(-2.5f), 2.5f);
    EXPECT_EQ(pekAbs(2.5f), 2.5f);
}

TEST(Vector, DotCrossNormalize)
{
    GLfloat x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, n[3];
    pekCross(x, y, n);
    EXPECT_EQ(n[0], 0.0f);
    EXPECT_EQ(n[1], 0.0f);
    EXPECT_EQ(n[2], 1.0f);
    GLfloat a[3] = {1e8f, 1.0f, -1e8f}, b[3] = {1, 1, 1};
    EXPECT_EQ(pekDot(a, b), 0.0f);  // summed left to right in float: 1e8 + 1 rounds back to 1e8
    GLfloat v[3] = {3, 0, 4};
    pekNormalize(v);
    // The length of (3, 0, 4) is 5, so 3/5 and 4/5.
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    // A vector of length 0 gives NaN in each component, not zeros.
    GLfloat zero[3] = {0, 0, 0};
    pekNormalize(zero);
    EXPECT_TRUE(std::isnan(zero[0]) && std::isnan(zero[1]) && std::isnan(zero[2]));
}

// Each statement runs in a child process whose stderr must match, so these need assertions
// compiled in.
TEST(Vector, PreconditionsAbort)
{
    GLfloat v[3] = {1, 2, 3};
    EXPECT_DEATH(pekDot(nullptr, v), "Assertion `u' failed");
    EXPECT_DEATH(pekDot(v, nullptr), "Assertion `v' failed");
    EXPECT_DEATH(pekCross(v, v, nullptr), "Assertion `n' failed");
    EXPECT_DEATH(pekNormalize(nullptr), "Assertion `v' failed");
}
