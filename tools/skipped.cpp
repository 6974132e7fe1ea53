// SPDX-License-Identifier: MIT
// The statements the reader skips, counted by keyword from the file's text, for pekinfo.
#include "skipped.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace pekinfo {

namespace {

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether the reader reads a statement that this keyword begins (as its grammar tells them apart).
bool isRead(std::string_view word)
{
    switch (word[0]) {
    case 'v': return word.size() == 1 || word[1] == 'n' || word[1] == 't';  // else vp, or a failed load
    case 'f':
    case 'g': return true;
    case 'o':
    case 's':
    case 'l':
    case 'p': return word.size() == 1;
    case 'm': return word == "mtllib";
    case 'u': return word == "usemtl";
    default: return false;
    }
}

}  // namespace

std::map<std::string, uint64_t> skippedStatements(const char* file)
{
    std::map<std::string, uint64_t> counts;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file, "rb"), std::fclose);
    if (!in)
        return counts;
    constexpr size_t size = 1 << 20, probe = 64 * 1024;
    std::unique_ptr<char[]> buffer(new char[size]);
    char lineEnd = '\n';
    std::string word;
    bool inWord = false, done = false;  // done: the line's first word is behind
    auto endWord = [&] {
        if (inWord && word[0] != '#' && !isRead(word))
            ++counts[word];
        word.clear();
        inWord = false;
    };
    for (bool first = true;; first = false) {
        const size_t n = std::fread(buffer.get(), 1, size, in.get());
        if (first) {
            const size_t head = n < probe ? n : probe;
            if (std::memchr(buffer.get(), '\r', head) && !std::memchr(buffer.get(), '\n', head))
                lineEnd = '\r';
        }
        if (n == 0)
            break;
        for (size_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == lineEnd) {
                endWord();
                done = false;
            } else if (done) {
            } else if (isSpace(c)) {
                done = inWord;
                endWord();
            } else {
                inWord = true;
                if (word.size() < 64)
                    word += c;
            }
        }
    }
    endWord();
    return counts;
}

}  // namespace pekinfo
