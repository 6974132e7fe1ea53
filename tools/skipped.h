// SPDX-License-Identifier: MIT
// pekinfo's count of the statements the reader skips, by keyword, from the file's own text.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace pekinfo {

// Each keyword that begins a line and that the reader passes over with its line, with how many
// lines it begins: what the reader's grammar reads is v, vn..., vt..., f..., g..., o, s, l, p,
// mtllib and usemtl (vp and the rest are skipped); comments are not statements and are left out.
// Lines end as the reader ends them: at LF, or at CR in a file whose first 64 KiB hold CRs and no
// LF. A keyword is kept to its first 64 bytes. Empty when the file cannot be read.
std::map<std::string, uint64_t> skippedStatements(const char* file);

}  // namespace pekinfo
