// SPDX-License-Identifier: MIT
// Private: the loader core that the C entry points call.
#pragma once

#include <cstdint>

#include "blocks.h"
#include "input.h"
#include "internal.h"
#include "settings.h"

namespace pek {

// The loader core: the model, or a thrown Failure; nothing allocated survives a failure.
// Counts above limit are refused (a GLuint's range by default).
PEKmodel* loadOBJ(const char* filename, const Opener& opener, const LoadSettings& settings,
                  uint64_t limit = UINT32_MAX);
// The same with pekLoadOBJ's settings, read as parallel says.
PEKmodel* loadOBJ(const char* filename, const Opener& opener, uint64_t limit = UINT32_MAX, Parallel parallel = {});

// The settings options give, or the size failure's line for the entry point named function.
LoadSettings loadSettings(const PEKloadoptions* options, const char* function);

}  // namespace pek
