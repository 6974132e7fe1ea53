// SPDX-License-Identifier: MIT
// The viewers' own files looked up in the working directory, then in the installed data folder.
#include "data.h"

#include <climits>

#include <unistd.h>

std::string dataFile(const char* name)
{
    if (access(name, F_OK) == 0)
        return name;
    // the executable's own path, not argv[0], which a shell's PATH search leaves bare
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof exe))
        return name;
    const std::string self(exe, static_cast<size_t>(length));
    const std::string installed = self.substr(0, self.rfind('/') + 1) + PEK_VIEWER_DATA "/" + name;
    return access(installed.c_str(), F_OK) == 0 ? installed : name;
}
