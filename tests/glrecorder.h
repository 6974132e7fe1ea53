// SPDX-License-Identifier: MIT
// A recording OpenGL layer, linked in place of libGL: the calls pekDraw makes, as text.
#pragma once

#include <string>
#include <vector>

namespace pektest {

// Every recorded call since the last clear, one line each, such as "glVertex3fv(1 0 0)".
std::vector<std::string>& glCalls();

}  // namespace pektest
