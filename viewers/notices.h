// SPDX-License-Identifier: MIT
// The library's per-vertex notices of a normals computation gathered into one line.
#pragma once

#include <string>

// While one lives, it is the library's message function. Each "OPERATION(): vertex w/o a
// triangle" notice is counted, and when it ends, or before any other message, the count is one
// line on standard error: "OPERATION(): N vertices w/o a triangle" ("1 vertex" for one). Every
// other message passes on word for word to the stream pek.h names for it. Afterwards the library
// prints to its streams again. One at a time, around calls on one thread.
class NoticeSummary {
public:
    NoticeSummary();
    ~NoticeSummary();
    NoticeSummary(const NoticeSummary&) = delete;
    NoticeSummary& operator=(const NoticeSummary&) = delete;

private:
    static void receive(void* context, int kind, const char* text);
    void flush();

    std::string operation_;  // the one whose notices are counted
    unsigned long unused_ = 0;
};
