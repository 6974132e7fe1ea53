// SPDX-License-Identifier: MIT
// The library's "vertex w/o a triangle" notices counted into one line, its other messages passed on.
#include "notices.h"

#include <cstdio>
#include <string_view>

#include "pek/pek.h"

namespace {

constexpr std::string_view notice = "(): vertex w/o a triangle";

// The lines pek.h puts on standard output; every other one goes to standard error.
constexpr std::string_view onStdout[] = {
    "pekFindMaterial(): ",            // a material name the table lacks
    "pekDraw() warning: ",            // an attribute the model lacks
    "pekFirstPass(): Unknown token",  // the reader's one failure there
};

void print(std::FILE* stream, std::string_view line)
{
    // whole, as the library writes its own lines
    flockfile(stream);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    funlockfile(stream);
}

}  // namespace

NoticeSummary::NoticeSummary()
{
    pekSetMessageFunc(receive, this);
}

NoticeSummary::~NoticeSummary()
{
    pekSetMessageFunc(nullptr, nullptr);
    flush();
}

void NoticeSummary::receive(void* context, int, const char* text)
{
    auto* self = static_cast<NoticeSummary*>(context);
    const std::string_view line = text;
    if (line.size() > notice.size() && line.ends_with(notice)) {
        const std::string_view operation = line.substr(0, line.size() - notice.size());
        if (operation != self->operation_) {
            self->flush();
            self->operation_ = operation;
        }
        ++self->unused_;
        return;
    }
    self->flush();
    std::FILE* stream = stderr;
    for (std::string_view start : onStdout)
        if (line.starts_with(start))
            stream = stdout;
    print(stream, line);
}

void NoticeSummary::flush()
{
    if (unused_ == 0)
        return;
    const std::string line =
        operation_ + "(): " + std::to_string(unused_) + (unused_ == 1 ? " vertex" : " vertices") + " w/o a triangle";
    print(stderr, line);
    unused_ = 0;
}
