// SPDX-License-Identifier: MIT
// Where the library's messages go: to the caller's message function, or to the standard streams.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "internal.h"

namespace pek {

namespace {

std::mutex handlerLock;
PEKmessagefunc handlerFunc = nullptr;
void* handlerContext = nullptr;

}  // namespace

void message(int kind, std::FILE* stream, std::initializer_list<std::string_view> pieces) noexcept
{
    PEKmessagefunc func;
    void* context;
    {
        std::lock_guard<std::mutex> lock(handlerLock);
        func = handlerFunc;
        context = handlerContext;
    }
    if (!func) {
        // one line, whole, even while other threads write theirs
        flockfile(stream);
        for (std::string_view piece : pieces)
            std::fwrite(piece.data(), 1, piece.size(), stream);
        std::fputc('\n', stream);
        funlockfile(stream);
        return;
    }
    // Most messages fit here, and an out-of-memory one always does: no allocation for those.
    char line[512];
    size_t length = 0;
    for (std::string_view piece : pieces)
        length += piece.size();
    if (length < sizeof line) {
        char* at = line;
        for (std::string_view piece : pieces)
            at = static_cast<char*>(std::memcpy(at, piece.data(), piece.size())) + piece.size();
        *at = '\0';
        func(context, kind, line);
        return;
    }
    try {
        std::string text;
        text.reserve(length);
        for (std::string_view piece : pieces)
            text += piece;
        func(context, kind, text.c_str());
    } catch (...) {
        // no memory for the whole line: its first part, which names the function, still goes
        std::memcpy(line, pieces.begin()->data(), std::min(pieces.begin()->size(), sizeof line - 1));
        line[std::min(pieces.begin()->size(), sizeof line - 1)] = '\0';
        func(context, kind, line);
    }
}

bool messagesToCaller() noexcept
{
    std::lock_guard<std::mutex> lock(handlerLock);
    return handlerFunc != nullptr;
}

}  // namespace pek

extern "C" void pekSetMessageFunc(PEKmessagefunc func, void* context)
{
    std::lock_guard<std::mutex> lock(pek::handlerLock);
    pek::handlerFunc = func;
    pek::handlerContext = func ? context : nullptr;
}
