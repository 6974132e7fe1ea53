// SPDX-License-Identifier: MIT
// Private: material tables, the MTL reader, the libraries a load reads once each into one table.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "input.h"
#include "internal.h"
#include "settings.h"

namespace pek {

// A material table being built: entry 0 "default", then the materials of each library read
// into it, in the order they were read.
class MaterialTable {
public:
    MaterialTable() = default;
    MaterialTable(MaterialTable&& other) noexcept
        : records_(other.records_), count_(other.count_), opaqueByD_(std::move(other.opaqueByD_))
    {
        other.records_ = nullptr;
        other.count_ = 0;
    }
    MaterialTable& operator=(MaterialTable&&) = delete;
    ~MaterialTable();

    // Makes count records with the default values, entry 0 named "default"; throws OutOfMemory.
    void allocate(GLuint count);
    // Adds count records with the default values after the others (which may move); throws
    // OutOfMemory.
    void extend(GLuint count);
    PEKmaterial& operator[](GLuint i) { return records_[i]; }
    GLuint size() const { return count_; }
    // Whether record i's opacity was given by a d statement, which a Tr statement then leaves as
    // it is: files that give both mean d, whichever comes first. Material 0 keeps it from one
    // library to the next, as it keeps its values.
    bool opaqueByD(GLuint i) const { return i < opaqueByD_.size() && opaqueByD_[i]; }
    void setOpaqueByD(GLuint i);
    // Drops the records from count on, as before a library that could not be read was begun.
    void truncate(GLuint count);
    // Hands the records to the model in place of its table.
    void install(PEKmodel* model);

private:
    PEKmaterial* records_ = nullptr;
    GLuint count_ = 0;
    std::vector<bool> opaqueByD_;  // by record; short of count_ where none is
};

// The material table of the library name beside the model file pathname alone; throws a Failure
// with the pekReadMTL() message when the library cannot be opened or read.
MaterialTable pekReadMTL(const char* pathname, const char* name, const Opener& opener);

// The material libraries one load reads, each once per file whatever its spelling ("x.mtl",
// "./x.mtl", a link to it): known by the device and inode of the file opened, or, for sources
// without them (memory), by the name as written.
class LibraryCache {
public:
    // Reads the library into table, after the materials already there, when its file is named
    // for the first time in the load; else leaves the table as it is. Throws as pekReadMTL, but
    // for a library that is missing, unreadable or refused under PEK_LOAD_MISSING_LIBRARY_WARNS:
    // that one adds nothing and its line goes to warnings, as the maps PEK_LOAD_CONFINE refuses do.
    void read(const char* pathname, const char* name, const Opener& opener, MaterialTable& table,
              const LoadSettings& settings, Warnings& warnings);
    // Reads the libraries an mtllib statement's line names (libraryWords, libraryLineName), as
    // read() reads each: the one its whole text names when the opener has that library beside
    // the model, else each word's, in order. Confined, a whole text that leaves the model's
    // folder is not looked for.
    void readStatement(const char* pathname, std::string_view line, const Opener& opener, MaterialTable& table,
                       const LoadSettings& settings, Warnings& warnings);

private:
    std::unordered_set<std::string> spellings_;
    std::set<std::pair<uint64_t, uint64_t>> files_;
};

// path up to and including its last '/', or "" (heap string the caller frees).
char* pekDirName(const char* path);

// The name a material statement gives: the first word of its line's rest, or the second where
// there are two or more; nothing when the rest holds no word.
std::optional<std::string_view> statementName(std::string_view rest);

// Calls each(name) for every word of an mtllib statement's line (Lexer::wordsOfLine's), in
// order, with the word cut at a NUL as every name is. Allocates nothing: counting calls it on the
// workers.
template <class Each>
void libraryWords(std::string_view line, Each&& each)
{
    for (size_t i = 0; i < line.size();) {
        if (isSpace(line[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < line.size() && !isSpace(line[i]))
            ++i;
        each(cName(line.substr(start, i - start)));
    }
}

// What an mtllib statement's whole line names, when it may be one library whose name has blanks,
// as exporters write them: the line up to a NUL, without the white space after it, when it holds
// white space and is within nameLimit; else nothing.
std::optional<std::string_view> libraryLineName(std::string_view line);

}  // namespace pek
