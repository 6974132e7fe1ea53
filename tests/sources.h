// SPDX-License-Identifier: MIT
// Sources for the readers held in memory, for tests and fuzzers: read in place or through a FILE.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pek/input.h"
#include "pek/internal.h"
#include "pek/lexer.h"
#include "pek/objreader.h"

namespace pektest {

// Files by name, each a block of memory that outlives the opener. A name that was not added
// opens the fallback when there is one, and cannot be opened otherwise.
class MemoryOpener final : public pek::Opener {
public:
    void add(std::string name, std::string_view bytes) { files_[std::move(name)] = bytes; }
    void fallback(std::string_view bytes) { fallback_ = bytes; }
    // Reads every file through a FILE stream and a buffer of this size, so that refills and
    // compactions run as they do for files on disk; 0 reads the memory in place.
    void streamBuffer(size_t size) { streamBuffer_ = size; }

    std::unique_ptr<pek::Lexer> open(const char* path, pek::Source, size_t) const override
    {
        auto it = files_.find(path);
        std::optional<std::string_view> bytes = it != files_.end() ? std::optional(it->second) : fallback_;
        if (!bytes)
            return nullptr;
        if (streamBuffer_ == 0)
            return std::make_unique<pek::Lexer>(bytes->data(), bytes->size());
        std::FILE* f = fmemopen(const_cast<char*>(bytes->data()), bytes->size(), "r");
        return f ? std::make_unique<pek::Lexer>(f, streamBuffer_) : nullptr;
    }

    // what it holds stands for files on disk: a library or a texture map
    bool hasLibrary(const std::string& path) const override { return fallback_ || files_.count(path); }
    bool hasFile(const std::string& path) const override { return fallback_ || files_.count(path); }

private:
    std::map<std::string, std::string_view, std::less<>> files_;
    std::optional<std::string_view> fallback_;
    size_t streamBuffer_ = 0;
};

}  // namespace pektest
