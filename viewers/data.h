// SPDX-License-Identifier: MIT
// Where the viewers find the files they come with: the working directory, then the installed data folder.
#pragma once

#include <string>

// The path to open for one of the viewers' own files (skin.raw, apple.obj): name itself when
// the working directory has it; else its copy in the installed data folder, when there is one:
// ../share/pek from the folder of the running executable (as /proc/self/exe names it), or
// wherever the install rules' DATADIR lies from their BINDIR; else name itself, so that a
// message about the missing file names it as it always did.
std::string dataFile(const char* name);
