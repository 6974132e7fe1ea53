// SPDX-License-Identifier: MIT
// Private: where the file of a texture map a library names is, the name written here or on another machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "input.h"

namespace pek {

// Whether a map's name is absolute where it was written: it begins with '/', or with a drive
// letter and ":\" or ":/".
bool absoluteName(std::string_view name);

// What a confined load keeps a map's file inside: the model's folder as the load opens it, and
// the library's directory relative to it.
struct MapFolder {
    const std::string& folder;
    std::string libraryDir;
};

// The path of the file of a map named name (as written) by a library whose directory, as the
// load opens it, is dir: the name itself, when it is absolute and a file is there; else the name
// beside the library, each '\' read as '/', when a file is there; else its last part (after its
// last '/' or '\') beside the library, when a file is there; else the name beside the library, an
// absolute name as it stands. The opener says where a file is (hasFile; from memory, nowhere).
// Confined to folder, a name that leaves it is not looked for, and the path is none when the
// file it names lies outside, by its name or through a link.
std::optional<std::string> mapPath(std::string_view name, const std::string& dir, const Opener& opener,
                                   const MapFolder* confined);

}  // namespace pek
