// SPDX-License-Identifier: MIT
// Private: the loader core that the C entry points call.
#pragma once

#include <cstdint>

#include "blocks.h"
#include "input.h"
#include "internal.h"

namespace pek {

// The loader core: the model, or a thrown Failure; nothing allocated survives a failure.
// Counts above limit are refused (a GLuint's range by default).
PEKmodel* loadOBJ(const char* filename, const Opener& opener, uint64_t limit = UINT32_MAX, Parallel parallel = {});

}  // namespace pek
