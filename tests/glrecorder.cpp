// SPDX-License-Identifier: MIT
// A recording OpenGL layer linked in place of libGL; with PEK_GL_SINK the same calls do nothing.
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#ifndef PEK_GL_SINK
#include "glrecorder.h"
#endif

namespace {

const char* name(GLenum e)
{
    switch (e) {
    case GL_TRIANGLES: return "GL_TRIANGLES";
    case GL_LINES: return "GL_LINES";
    case GL_POINTS: return "GL_POINTS";
    case GL_COLOR_MATERIAL: return "GL_COLOR_MATERIAL";
    case GL_FRONT_AND_BACK: return "GL_FRONT_AND_BACK";
    case GL_AMBIENT: return "GL_AMBIENT";
    case GL_DIFFUSE: return "GL_DIFFUSE";
    case GL_SPECULAR: return "GL_SPECULAR";
    case GL_SHININESS: return "GL_SHININESS";
    default: return "?";
    }
}

std::string floats(const GLfloat* v, int n)
{
    std::string s;
    char buf[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %g" : "%g", static_cast<double>(v[i]));
        s += buf;
    }
    return s;
}

#ifndef PEK_GL_SINK
void record(std::string call)
{
    pektest::glCalls().push_back(std::move(call));
}
#define RECORD(expr) record(expr)
#else
// nothing is recorded: the call's text is left in dead code, where its parameters still count as used
#define RECORD(expr)                                                                                                   \
    do {                                                                                                               \
        if (false)                                                                                                     \
            static_cast<void>(expr);                                                                                   \
    } while (0)
#endif

}  // namespace

#ifndef PEK_GL_SINK
std::vector<std::string>& pektest::glCalls()
{
    static std::vector<std::string> calls;
    return calls;
}
#endif

extern "C" {

void glEnable(GLenum cap)
{
    RECORD(std::string("glEnable(") + name(cap) + ")");
}
void glDisable(GLenum cap)
{
    RECORD(std::string("glDisable(") + name(cap) + ")");
}
void glBegin(GLenum mode)
{
    RECORD(std::string("glBegin(") + name(mode) + ")");
}
void glEnd(void)
{
    RECORD("glEnd()");
}
void glNormal3fv(const GLfloat* v)
{
    RECORD("glNormal3fv(" + floats(v, 3) + ")");
}
void glTexCoord2fv(const GLfloat* v)
{
    RECORD("glTexCoord2fv(" + floats(v, 2) + ")");
}
void glVertex3fv(const GLfloat* v)
{
    RECORD("glVertex3fv(" + floats(v, 3) + ")");
}
void glColor3fv(const GLfloat* v)
{
    RECORD("glColor3fv(" + floats(v, 3) + ")");
}
void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params)
{
    RECORD(std::string("glMaterialfv(") + name(face) + ", " + name(pname) + ", " + floats(params, 4) + ")");
}
void glMaterialf(GLenum face, GLenum pname, GLfloat param)
{
    RECORD(std::string("glMaterialf(") + name(face) + ", " + name(pname) + ", " + floats(&param, 1) + ")");
}

}  // extern "C"
