// SPDX-License-Identifier: MIT
// What pekinfo reads from a model's own text, in one pass, where the model cannot tell it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace pekinfo {

struct TextFindings {
    // Each keyword of a statement that the reader passes over with its line, with how many
    // statements it begins: what the reader's grammar reads is v, vn..., vt..., f..., g..., o,
    // s, l, p, mtllib and usemtl (vp and the rest are skipped); comments are not statements and
    // are left out. A keyword is kept to its first 64 bytes, and no more than skippedKept
    // keywords are kept: the statements of any others are counted together.
    static constexpr size_t skippedKept = 64;
    std::map<std::string, uint64_t, std::less<>> skipped;
    uint64_t otherSkipped = 0;
};

// The file's text read as the reader reads it: lines end at LF, or at CR in a file whose first
// 64 KiB hold CRs and no LF; a leading UTF-8 byte-order mark is no text; a face's, a line's or
// a point statement's references go on across line ends while an index follows, and the next
// statement starts where they stop, which may be within a line. A backslash joins no lines: the
// reader reads none that way. Empty when the file cannot be read. Memory stays within a buffer
// and the findings' bounds, whatever the file holds.
TextFindings textFindings(const char* file);

}  // namespace pekinfo
