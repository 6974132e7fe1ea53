// SPDX-License-Identifier: MIT
// Private: where the readers' sources come from, the file system or memory.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "lexer.h"

namespace pek {

// What a source is read as: a model may come through a pipe, a material library only from a file.
enum class Source { Model, Library };

// Where the readers get their input: the file system, or memory blocks in tests and fuzzers.
class Opener {
public:
    virtual ~Opener() = default;
    // The lexer over the named source, or null when it cannot be opened. Throws ReadError for a
    // source that opens but cannot be read as that kind.
    virtual std::unique_ptr<Lexer> open(const char* path, Source source, size_t bufferSize) const = 0;
    // For a load confined to folder: the path to open for path, a file inside the folder by its
    // name, or none when it lies outside. Sources without links (memory) have only names.
    virtual std::optional<std::string> within(const std::string& folder, const std::string& path) const
    {
        (void)folder;
        return path;
    }
    // Whether a material library is at path, for a name that may mean one library or several: on
    // the file system, a file that is no directory; a source that cannot tell has none.
    virtual bool hasLibrary(const std::string& path) const
    {
        (void)path;
        return false;
    }
    // Whether a file other than a library is at path, for a name that may mean a file in several
    // places (a texture map's): on the file system, a file that is no directory; memory has none.
    virtual bool hasFile(const std::string& path) const
    {
        (void)path;
        return false;
    }
};

const Opener& fileOpener();

// The file system's side of fileOpener, with the buffer size the caller asks for. A regular file
// is read in place; a model from a pipe or FIFO is copied once into an unnamed temporary file in
// $TMPDIR (or /tmp), since the reader reads its source twice; a directory, a device, and a library that is not a
// regular file are refused, as they would never end or never begin.
std::unique_ptr<Lexer> openFile(const char* path, Source source, size_t bufferSize);

// Whether something is at path on the file system, links followed, and is no directory.
bool isFile(const std::string& path);

}  // namespace pek
