// SPDX-License-Identifier: MIT
// A recording OpenGL layer, linked in place of libGL: the calls pekDraw and the viewers' drawing make, as text.
#pragma once

#include <string>
#include <vector>

namespace pektest {

// Every recorded call since the last clear, one line each, such as "glVertex3fv(1 0 0)".
std::vector<std::string>& glCalls();

// Clears the calls and starts the buffer and texture names at 1 again.
void glReset();

// What glGetIntegerv answers for GL_MAX_TEXTURE_SIZE.
extern int glMaxTextureSize;

}  // namespace pektest
