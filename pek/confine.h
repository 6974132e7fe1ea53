// SPDX-License-Identifier: MIT
// Private: whether a path a model names stays inside the model's folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pek {

// Whether name, read from dir (a relative directory inside the folder, "" for the folder
// itself), leaves the folder: name is absolute, or the ".." components of dir then name climb
// above where they start. Judged by the names alone.
bool leavesFolder(std::string_view dir, std::string_view name);

// Where path, a file inside folder by its name, really is: its real path when it exists and
// lies inside the folder's real path, none when it lies outside (through a symbolic link), and
// path itself when it does not exist, which opening it will tell.
std::optional<std::string> realPathWithin(const std::string& folder, const std::string& path);

}  // namespace pek
