// SPDX-License-Identifier: MIT
// Where a texture map's file is: libraries exported elsewhere name a map by a path of the machine
// they were written on ("C:\Users\me\wood.png", "/home/me/wood.png"), whose file now lies beside
// the library, by that name or by its last part.
#include "mappaths.h"

#include <algorithm>

#include "confine.h"

namespace pek {

bool absoluteName(std::string_view name)
{
    if (!name.empty() && name[0] == '/')
        return true;
    const bool letter = name.size() >= 3 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return letter && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
}

std::optional<std::string> mapPath(std::string_view name, const std::string& dir, const Opener& opener,
                                   const MapFolder* confined)
{
    const bool absolute = absoluteName(name);
    // Each place is looked at once: one look a map statement, with a name of no separators.
    std::string looked;
    auto there = [&](const std::string& path) {
        if (path == looked)
            return false;
        looked = path;
        return opener.hasFile(path);
    };
    // A confined load looks only inside the folder by name; a link out refuses the file found.
    auto inside = [&](std::string_view relative) { return !leavesFolder(confined->libraryDir, relative); };
    auto kept = [&](std::string path) -> std::optional<std::string> {
        if (confined && !opener.within(confined->folder, path))
            return std::nullopt;
        return path;
    };

    if (absolute && !confined && there(std::string(name)))
        return std::string(name);
    std::string slashed(name);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if ((!confined || (!absolute && inside(slashed))) && there(dir + slashed))
        return kept(dir + slashed);
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos && cut + 1 < name.size() && there(dir + std::string(name.substr(cut + 1))))
        return kept(dir + std::string(name.substr(cut + 1)));
    if (confined && (absolute || !inside(name)))
        return std::nullopt;
    return kept(absolute ? std::string(name) : dir + std::string(name));
}

}  // namespace pek
