// SPDX-License-Identifier: MIT
// What pekinfo reads from a model's own text, in one pass, where the model cannot tell it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "sample.h"

namespace pekinfo {

// A reference written relative that reaches before the first element of its kind (-5 with three
// vertices), which the model holds as 0 or as a number past 2^31: where it stands, as the model
// numbers its records, and the value written.
struct RelativeIndex {
    uint64_t element;  // the triangle, line segment or point, 0-based in file order
    int corner;        // 0 for a point
    int32_t written;
};

// A face of fewer than three corners, which the reader makes into one triangle of repeated corners.
struct ShortFace {
    uint64_t line;  // where its keyword stands, from 1
    int corners;    // its references that give a vertex index: 0, 1 or 2
};

// The references of one kind, at one kind of record, written relative that reach before the first
// element.
struct RelativeIndices {
    Sample<RelativeIndex> found;
    uint64_t unseen = 0;  // of them, texture coordinates and normals resolved to 0, which the model holds as none
};

struct TextFindings {
    // Each keyword of a statement that the reader passes over with its line, with how many
    // statements it begins: what the reader's grammar reads is v, vn..., vt..., f..., g..., o,
    // s, l, p, mtllib and usemtl (vp and the rest are skipped); comments are not statements and
    // are left out. A keyword is kept to its first 64 bytes, and no more than skippedKept
    // keywords are kept: the statements of any others are counted together.
    static constexpr size_t skippedKept = 64;
    std::map<std::string, uint64_t, std::less<>> skipped;
    uint64_t otherSkipped = 0;

    Sample<ShortFace> shortFaces;

    RelativeIndices vertices, texcoords, normals;  // at the triangles' corners
    RelativeIndices lineVertices, lineTexcoords;   // at the line segments' corners
    RelativeIndices pointVertices;
    // The records the reader makes of this text: where they agree with the model's, so do the
    // places above.
    uint64_t triangles = 0, segments = 0, points = 0;
};

// The file's text read as the reader reads it: lines end at LF, or at CR in a file whose first
// 64 KiB hold CRs and no LF; a leading UTF-8 byte-order mark is no text; a face's, a line's or
// a point statement's references go on across line ends while an index follows, and the next
// statement starts where they stop, which may be within a line. A backslash joins no lines: the
// reader reads none that way. Empty when the file cannot be read. Memory stays within a buffer
// and the findings' bounds, whatever the file holds.
TextFindings textFindings(const char* file);

}  // namespace pekinfo
