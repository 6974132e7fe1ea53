// SPDX-License-Identifier: MIT
// Private: the library's 3-vector functions, with internal linkage in every source that uses them.
#pragma once

#include <cmath>

#include "internal.h"

// b if it is strictly greater than a, otherwise a (so a NaN b gives a, and -0 beats +0).
static inline GLfloat pekMax(GLfloat a, GLfloat b)
{
    return b > a ? b : a;
}

// -f if f is less than 0, otherwise f (so -0 stays -0).
static inline GLfloat pekAbs(GLfloat f)
{
    return f < 0 ? -f : f;
}

static inline GLfloat pekDot(const GLfloat* u, const GLfloat* v)
{
    PEK_ASSERT(u);
    PEK_ASSERT(v);
    return (u[0] * v[0] + u[1] * v[1]) + u[2] * v[2];
}

// n must not share storage with u or v: each component is stored before the next is computed.
static inline void pekCross(const GLfloat* u, const GLfloat* v, GLfloat* n)
{
    PEK_ASSERT(u);
    PEK_ASSERT(v);
    PEK_ASSERT(n);
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
}

// A zero vector becomes NaN, as IEEE division says.
static inline void pekNormalize(GLfloat* v)
{
    PEK_ASSERT(v);
    double x = v[0], y = v[1], z = v[2];
    GLfloat l = static_cast<GLfloat>(std::sqrt(x * x + y * y + z * z));
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
}

namespace pek {

// The entry of a 1-based array for a stored index; an index outside 1..count reads slot 0.
static inline GLuint inRange(GLuint index, GLuint count)
{
    return index <= count ? index : 0;
}

}  // namespace pek
