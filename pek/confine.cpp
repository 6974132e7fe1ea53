// SPDX-License-Identifier: MIT
// Confinement to the model's folder: the names' own climb, and the real paths behind links.
#include "confine.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace pek {

namespace {

struct FreeString {
    void operator()(char* s) const { std::free(s); }
};

// The components of path climbed through, from depth on: false once ".." goes above the start.
bool climbs(std::string_view path, long& depth)
{
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part == "..") {
            if (--depth < 0)
                return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return false;
}

}  // namespace

bool leavesFolder(std::string_view dir, std::string_view name)
{
    if ((!name.empty() && name[0] == '/') || (!dir.empty() && dir[0] == '/'))
        return true;
    long depth = 0;
    return climbs(dir, depth) || climbs(name, depth);
}

std::optional<std::string> realPathWithin(const std::string& folder, const std::string& path)
{
    std::unique_ptr<char, FreeString> real(::realpath(path.c_str(), nullptr));
    if (!real)
        return path;
    std::unique_ptr<char, FreeString> root(::realpath(folder.empty() ? "." : folder.c_str(), nullptr));
    if (!root)
        return std::nullopt;
    std::string_view r(root.get()), p(real.get());
    // "/" is the one real path that ends in a slash
    std::string prefix = r == "/" ? std::string("/") : std::string(r) + "/";
    if (p.size() <= prefix.size() || p.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return std::string(p);
}

}  // namespace pek
