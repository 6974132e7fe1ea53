// SPDX-License-Identifier: MIT
// Private: the OBJ statement grammar, read once for every reading; handlers do the work.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "internal.h"
#include "lexer.h"

namespace pek {

// The kinds of element statement: v, vn, vt.
enum class Element { Vertex, Normal, Texcoord };

// A group's line without the line's end, which a name never holds.
inline std::string_view withoutLineEnd(std::string_view rest)
{
    if (!rest.empty() && rest.back() == '\n')
        rest.remove_suffix(1);
    if (!rest.empty() && rest.back() == '\r')
        rest.remove_suffix(1);
    return rest;
}

namespace statements {

// What a smoothing statement's first word holds of its number: more digits than these saturate.
constexpr size_t smoothingHeld = 32;

// The smoothing group a smoothing statement's line gives: its first word's leading digits as a
// number (at most 2^32 - 1), so "off", "0" and a word without digits give 0, no group. Only the
// word's first smoothingHeld bytes count, however much of the line the lexer held.
inline GLuint smoothingGroup(std::string_view rest)
{
    size_t at = 0;
    while (at < rest.size() && isSpace(rest[at]))
        ++at;
    uint64_t group = 0;
    for (size_t end = std::min(rest.size(), at + smoothingHeld); at < end && rest[at] >= '0' && rest[at] <= '9'; ++at)
        group = std::min<uint64_t>(group * 10 + static_cast<unsigned>(rest[at] - '0'), UINT32_MAX);
    return static_cast<GLuint>(group);
}

// Whether a run of one keyword may go on: the next line starts before the block's stop.
template <bool Bounded>
bool more(const Lexer& lexer, uint64_t stop)
{
    return !Bounded || lexer.offset() < stop;
}

// One statement of the kind, and those of the same keyword on the lines right after it, which
// exporters write in long runs: word() would return the same keyword for each of them.
template <bool Bounded, Element kind, class Handler>
[[gnu::always_inline]] inline void elementRun(Lexer& lexer, uint64_t stop, Handler& handler)
{
    do {
        handler.template element<kind>();
        if constexpr (!Handler::endsElementLines(kind))
            lexer.skipLine();
    } while (more<Bounded>(lexer, stop) && lexer.keywordAgain('v', kind == Element::Vertex   ? '\0'
                                                                   : kind == Element::Normal ? 'n'
                                                                                             : 't'));
}

template <bool Bounded, Element kind, class Handler>
[[gnu::noinline]] void elementRunOutOfLine(Lexer& lexer, uint64_t stop, Handler& handler)
{
    elementRun<Bounded, kind>(lexer, stop, handler);
}

// A handler whose element() is long (the filling's numbers) has its runs in a function of their
// own, where GCC at -O3 keeps the loop's state in registers (inlined into the grammar's loop,
// the filling took 5.6 percent more instructions); a short one's runs are inlined.
template <bool Bounded, Element kind, class Handler>
void elements(Lexer& lexer, uint64_t stop, Handler& handler)
{
    if constexpr (Handler::longElements)
        elementRunOutOfLine<Bounded, kind>(lexer, stop, handler);
    else
        elementRun<Bounded, kind>(lexer, stop, handler);
}

}  // namespace statements

// Reads statements from the lexer's position up to the first that starts at or after stop, and
// hands each to the handler; returns where that one starts, or the source's end. Unbounded, it
// reads to the end and looks at no position, which the single reader of a whole file need not
// pay for. The handler is called, each word or line read as the statement needs it:
//   statementAt(offset)               bounded only, before each statement
//   element<Element>()                the lexer after the keyword; the grammar skips the line's rest,
//                                     unless the handler's endsElementLines(kind) says it does
//   unknownElement(word)              a v-keyword of no element (vp is skipped); the handler skips its line or throws
//   face()                            the lexer after "f"; the handler reads the references
//   polyline(), points()              the lexer after "l" or "p", likewise (readPolyline)
//   group(name)                       the line's rest up to nameHeld, without its end
//   object(name)                      o's line from its first word on, as group's otherwise
//   materialLibrary(line)             mtllib's words (wordsOfLine), each a library, or its whole text one
//   useMaterial(rest)                 usemtl's first words
//   smoothing(group)                  s's smoothing group, 0 for none
// and says with longElements whether its element() is long enough for runs of its own.
// Every other statement's line is skipped.
template <bool Bounded, class Handler>
uint64_t readStatements(Lexer& lexer, uint64_t stop, Handler& handler)
{
    for (std::string_view word; !(word = lexer.word()).empty();) {
        if constexpr (Bounded) {
            uint64_t at = lexer.wordOffset(word);
            if (at >= stop)
                return at;
            handler.statementAt(at);
        }
        switch (word[0]) {
        case 'v':
            if (word.size() == 1)
                statements::elements<Bounded, Element::Vertex>(lexer, stop, handler);
            else if (word[1] == 'n')
                statements::elements<Bounded, Element::Normal>(lexer, stop, handler);
            else if (word[1] == 't')
                statements::elements<Bounded, Element::Texcoord>(lexer, stop, handler);
            else if (word == "vp")  // a parameter-space vertex, of curves and surfaces only
                lexer.skipLine();
            else
                handler.unknownElement(word);
            break;
        case 'f':
            do  // and the faces right after it, as elements() reads its runs
                handler.face();
            while (statements::more<Bounded>(lexer, stop) && lexer.keywordAgain('f', '\0'));
            break;
        case 'l':
            if (word == "l")
                handler.polyline();
            else
                lexer.skipLine();
            break;
        case 'p':
            if (word == "p")
                handler.points();
            else
                lexer.skipLine();
            break;
        case 'g': handler.group(cName(withoutLineEnd(lexer.restOfLine(nameHeld)))); break;
        case 'o':
            if (word == "o") {
                // an object's name begins at its first word, where a group's keeps the blank before it
                lexer.skipBlanks();
                handler.object(cName(withoutLineEnd(lexer.restOfLine(nameHeld))));
            } else
                lexer.skipLine();
            break;
        case 'm':
            if (word == "mtllib")
                handler.materialLibrary(lexer.wordsOfLine(nameLimit));
            else
                lexer.skipLine();
            break;
        case 's':
            if (word == "s")
                handler.smoothing(statements::smoothingGroup(lexer.firstWordsOfLine(statements::smoothingHeld)));
            else
                lexer.skipLine();
            break;
        case 'u':
            if (word == "usemtl")
                handler.useMaterial(lexer.firstWordsOfLine(nameHeld));
            else
                lexer.skipLine();
            break;
        default: lexer.skipLine(); break;
        }
    }
    return lexer.offset();
}

}  // namespace pek
