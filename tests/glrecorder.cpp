// SPDX-License-Identifier: MIT
// A recording OpenGL layer linked in place of libGL; with PEK_GL_SINK the same calls do nothing.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <string>
#include <vector>

#ifndef PEK_GL_SINK
#include "glrecorder.h"
#endif

namespace {

// Turns an enum into the spelling used in the recorded text. Case labels must differ in value, so
// GL_ZERO and GL_ONE, which equal GL_POINTS (0) and GL_LINES (1), cannot get cases of their own. A
// value without a case gives "?", so two such values look alike in a recording.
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
    case GL_EMISSION: return "GL_EMISSION";
    case GL_TEXTURE_2D: return "GL_TEXTURE_2D";
    case GL_LIGHTING: return "GL_LIGHTING";
    case GL_BLEND: return "GL_BLEND";
    case GL_CULL_FACE: return "GL_CULL_FACE";
    case GL_FRONT: return "GL_FRONT";
    case GL_BACK: return "GL_BACK";
    case GL_VERTEX_ARRAY: return "GL_VERTEX_ARRAY";
    case GL_NORMAL_ARRAY: return "GL_NORMAL_ARRAY";
    case GL_TEXTURE_COORD_ARRAY: return "GL_TEXTURE_COORD_ARRAY";
    case GL_COLOR_ARRAY: return "GL_COLOR_ARRAY";
    case GL_ARRAY_BUFFER: return "GL_ARRAY_BUFFER";
    case GL_ELEMENT_ARRAY_BUFFER: return "GL_ELEMENT_ARRAY_BUFFER";
    case GL_CONSTANT_ALPHA: return "GL_CONSTANT_ALPHA";
    case GL_ONE_MINUS_CONSTANT_ALPHA: return "GL_ONE_MINUS_CONSTANT_ALPHA";
    case GL_TEXTURE_WRAP_S: return "GL_TEXTURE_WRAP_S";
    case GL_TEXTURE_WRAP_T: return "GL_TEXTURE_WRAP_T";
    case GL_TEXTURE_MAG_FILTER: return "GL_TEXTURE_MAG_FILTER";
    case GL_TEXTURE_MIN_FILTER: return "GL_TEXTURE_MIN_FILTER";
    case GL_GENERATE_MIPMAP: return "GL_GENERATE_MIPMAP";
    case GL_REPEAT: return "GL_REPEAT";
    case GL_CLAMP_TO_EDGE: return "GL_CLAMP_TO_EDGE";
    case GL_LINEAR: return "GL_LINEAR";
    case GL_LINEAR_MIPMAP_LINEAR: return "GL_LINEAR_MIPMAP_LINEAR";
    case GL_UNPACK_ALIGNMENT: return "GL_UNPACK_ALIGNMENT";
    case GL_RGBA: return "GL_RGBA";
    case GL_FLOAT: return "GL_FLOAT";
    case GL_UNSIGNED_INT: return "GL_UNSIGNED_INT";
    default: return "?";
    }
}

// Joins n floats with single spaces, so {1, 0, 0.5} becomes "1 0 0.5"; n of 0 gives an empty
// string. v must point to at least n values.
std::string floats(const GLfloat* v, int n)
{
    std::string s;
    char buf[32];
    for (int i = 0; i < n; ++i) {
        // %g keeps six significant digits: a third is written as 0.333333, and values that differ
        // only beyond that give the same text. The longest result, with space, sign and exponent,
        // fits the buffer easily.
        std::snprintf(buf, sizeof buf, i ? " %g" : "%g", static_cast<double>(v[i]));
        s += buf;
    }
    return s;
}

#ifndef PEK_GL_SINK
// Takes the text by value so that the temporary built by RECORD is moved into the list rather than
// copied.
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
// The list is a function-local static, built on first use, so a GL call made during static
// initialisation already finds it. Callers get the list itself and may clear or change it; a later
// call may reallocate it, which invalidates references to its elements.
std::vector<std::string>& pektest::glCalls()
{
    static std::vector<std::string> calls;
    return calls;
}
// A test may assign another limit before the code under test asks for it. glReset leaves the value
// alone, so a changed limit lasts until it is set back.
int pektest::glMaxTextureSize = 4096;
#endif

namespace {

// Buffers and textures share this counter: after two buffers, 1 and 2, the first texture is 3. It
// is incremented before use, so 0 is not handed out by a fresh counter and keeps its GL meaning of
// no object.
GLuint names = 0;        // the last buffer or texture name handed out
GLenum arrayTarget = 0;  // what glBufferData fills: the buffer bound last
std::string ints(const GLuint* v, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.append(i ? " " : "").append(std::to_string(v[i]));
    return s;
}
// The wide signed parameter lets sizes, names, flags and pointers cast to integers share one
// formatter. A GLboolean is written as 0 or 1, not as a character.
std::string number(intptr_t n)
{
    return std::to_string(n);
}

}  // namespace

#ifndef PEK_GL_SINK
// Restarting the names along with the list makes recordings repeatable: the same drawing code run
// after each reset gets the same names and so the same text.
void pektest::glReset()
{
    glCalls().clear();
    names = 0;
}
#endif

extern "C" {

void glEnable(GLenum cap)
{
    // The std::string around the literal is needed because name returns a const char*, and two C
    // strings cannot be joined with +.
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
// Reads four floats whatever pname is, so params must hold four, as the colour parameters do.
// Single values such as the shininess go through glMaterialf.
void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params)
{
    RECORD(std::string("glMaterialfv(") + name(face) + ", " + name(pname) + ", " + floats(params, 4) + ")");
}
void glMaterialf(GLenum face, GLenum pname, GLfloat param)
{
    RECORD(std::string("glMaterialf(") + name(face) + ", " + name(pname) + ", " + floats(&param, 1) + ")");
}

void glColor3f(GLfloat r, GLfloat g, GLfloat b)
{
    const GLfloat v[3] = {r, g, b};
    RECORD("glColor3f(" + floats(v, 3) + ")");
}
void glEnableClientState(GLenum array)
{
    RECORD(std::string("glEnableClientState(") + name(array) + ")");
}
void glDisableClientState(GLenum array)
{
    RECORD(std::string("glDisableClientState(") + name(array) + ")");
}
void glGenBuffers(GLsizei n, GLuint* buffers)
{
    // The names are written outside RECORD, so callers get distinct ones in the sink build too.
    // The text holds only the count; the names show up when they are bound.
    for (GLsizei i = 0; i < n; ++i)
        buffers[i] = ++names;
    RECORD("glGenBuffers(" + number(n) + ")");
}
void glBindBuffer(GLenum target, GLuint buffer)
{
    // Remembered for glBufferData, which chooses by it how to read the bytes, so a bind has to
    // come before the data.
    arrayTarget = target;
    RECORD(std::string("glBindBuffer(") + name(target) + ", " + number(buffer) + ")");
}
// The buffer's contents as numbers: elements as integers, vertices as floats.
void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum)
{
    // size is in bytes: 12 bytes bound as elements are read as three GLuints, and under another
    // target as three GLfloats.
    const std::string contents =
        arrayTarget == GL_ELEMENT_ARRAY_BUFFER
            ? ints(static_cast<const GLuint*>(data), size / sizeof(GLuint))
            : floats(static_cast<const GLfloat*>(data), static_cast<int>(size / sizeof(GLfloat)));
    RECORD(std::string("glBufferData(") + name(target) + ", " + contents + ")");
}
// The pointer is written as a plain number. With a buffer bound it is a byte offset, so it is the
// same in every run.
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    RECORD("glVertexPointer(" + number(size) + ", " + name(type) + ", " + number(stride) + ", " +
           number(reinterpret_cast<intptr_t>(pointer)) + ")");
}
void glNormalPointer(GLenum type, GLsizei stride, const void* pointer)
{
    RECORD(std::string("glNormalPointer(") + name(type) + ", " + number(stride) + ", " +
           number(reinterpret_cast<intptr_t>(pointer)) + ")");
}
void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    RECORD("glTexCoordPointer(" + number(size) + ", " + name(type) + ", " + number(stride) + ", " +
           number(reinterpret_cast<intptr_t>(pointer)) + ")");
}
void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    RECORD("glColorPointer(" + number(size) + ", " + name(type) + ", " + number(stride) + ", " +
           number(reinterpret_cast<intptr_t>(pointer)) + ")");
}
void glColorMaterial(GLenum face, GLenum mode)
{
    RECORD(std::string("glColorMaterial(") + name(face) + ", " + name(mode) + ")");
}
// The first element as a count of elements from the buffer's start.
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    // The byte offset is divided by the size of a GLuint: an offset of 24 is recorded as 6, the
    // seventh index. This supposes indices of type GL_UNSIGNED_INT.
    RECORD(std::string("glDrawElements(") + name(mode) + ", " + number(count) + ", " + name(type) + ", " +
           number(reinterpret_cast<intptr_t>(indices) / static_cast<intptr_t>(sizeof(GLuint))) + ")");
}
void glGenTextures(GLsizei n, GLuint* textures)
{
    for (GLsizei i = 0; i < n; ++i)
        textures[i] = ++names;
    RECORD("glGenTextures(" + number(n) + ")");
}
void glBindTexture(GLenum target, GLuint texture)
{
    RECORD(std::string("glBindTexture(") + name(target) + ", " + number(texture) + ")");
}
void glTexParameteri(GLenum target, GLenum pname, GLint param)
{
    // The mipmap switch is a boolean, so it is written as a number; through name, its 1 would come
    // out as GL_LINES. Other parameters are taken to be enums.
    RECORD(std::string("glTexParameteri(") + name(target) + ", " + name(pname) + ", " +
           (pname == GL_GENERATE_MIPMAP ? number(param) : name(static_cast<GLenum>(param))) + ")");
}
void glPixelStorei(GLenum pname, GLint param)
{
    RECORD(std::string("glPixelStorei(") + name(pname) + ", " + number(param) + ")");
}
// An image of a few pixels with its bytes, a larger one with its size alone.
void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels)
{
    std::string bytes;
    // Counts four bytes per pixel, as in RGBA. The cast comes first so that the product is
    // computed in size_t rather than int.
    const size_t n = static_cast<size_t>(width) * height * 4;
    // The size test sits in the loop condition: a 4x4 image has 64 bytes and is listed in full,
    // while a 5x4 one has 80 and the loop ends at once, without reading pixels.
    for (size_t i = 0; n <= 64 && i < n; ++i)
        bytes.append(" ").append(number(static_cast<const GLubyte*>(pixels)[i]));
    // The type is recorded as 1 for GL_UNSIGNED_BYTE and 0 for anything else, followed by a colon
    // and the bytes, if listed.
    RECORD(std::string("glTexImage2D(") + name(target) + ", " + number(level) + ", " +
           name(static_cast<GLenum>(internalformat)) + ", " + number(width) + "x" + number(height) + ", " +
           number(border) + ", " + name(format) + ", " + number(type == GL_UNSIGNED_BYTE) + ":" + bytes + ")");
}
void glGetIntegerv(GLenum pname, GLint* data)
{
    // The answer is written in both builds because the caller goes on to use it. For another
    // pname, data is left untouched and the query is recorded as "?".
    if (pname == GL_MAX_TEXTURE_SIZE)
#ifndef PEK_GL_SINK
        *data = pektest::glMaxTextureSize;
#else
        *data = 4096;
#endif
    RECORD(std::string("glGetIntegerv(") + (pname == GL_MAX_TEXTURE_SIZE ? "GL_MAX_TEXTURE_SIZE" : "?") + ")");
}
void glBlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    const GLfloat v[4] = {r, g, b, a};
    RECORD("glBlendColor(" + floats(v, 4) + ")");
}
void glBlendFunc(GLenum sfactor, GLenum dfactor)
{
    RECORD(std::string("glBlendFunc(") + name(sfactor) + ", " + name(dfactor) + ")");
}
void glDepthMask(GLboolean flag)
{
    RECORD("glDepthMask(" + number(flag) + ")");
}
void glCullFace(GLenum mode)
{
    RECORD(std::string("glCullFace(") + name(mode) + ")");
}
void glPointSize(GLfloat size)
{
    // A single value is passed as an array of one, so it is formatted just like the vectors.
    RECORD("glPointSize(" + floats(&size, 1) + ")");
}
void glLineWidth(GLfloat width)
{
    RECORD("glLineWidth(" + floats(&width, 1) + ")");
}

}  // extern "C"
