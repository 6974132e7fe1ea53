// SPDX-License-Identifier: MIT
// Private: the buffered lexer both readers share: words, line remainders, numbers and integers
// read through a buffer of any size, with the fast paths in place (pek/README.md has the map).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "numbers.h"
#include "scratch.h"

namespace pek {

// The first white space in [p, end), or end.
inline const char* findSpaceScalar(const char* p, const char* end)
{
    while (p < end && !isSpace(*p))
        ++p;
    return p;
}

#if PEK_SSE2
inline const char* findSpaceSse2(const char* p, const char* end)
{
    for (; end - p >= 16; p += 16) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i control = _mm_sub_epi8(c, _mm_set1_epi8('\t'));  // \t to \r become 0 to 4
        __m128i space = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')),
                                     _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8(4)), control));
        if (unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(space)))
            return p + __builtin_ctz(hits);
    }
    return findSpaceScalar(p, end);
}
#endif

// The end of a word: a word of gigabytes (a file of NUL bytes is one) is crossed at memory speed.
inline const char* findSpace(const char* p, const char* end)
{
#if PEK_SSE2
    return findSpaceSse2(p, end);
#else
    return findSpaceScalar(p, end);
#endif
}

// A source that stopped giving bytes before its end: why, in the system's words.
struct ReadError {
    std::string reason;
};

// Reads one source through its own buffer. Every string_view it returns stays valid until the
// next call on the lexer. A word or line remainder that straddles the buffer's end is gathered
// in one spill string, up to a bound, so that a token of any length costs no more memory than
// a long name and nothing is written past a buffer.
class Lexer {
public:
    static constexpr size_t defaultBufferSize = 256 * 1024;
    // The longest word word() holds whole: a keyword has at most six bytes, and a longer word is
    // only ever compared by its first bytes or quoted in a message, where 4 KiB is plenty.
    static constexpr size_t wordLimit = 4096;

    // Takes ownership of file and closes it. A file with a descriptor is read with pread, so that
    // other lexers can read the same file at other offsets at the same time.
    Lexer(std::FILE* file, size_t bufferSize = defaultBufferSize);
    // Reads size bytes at data, which must outlive the lexer.
    Lexer(const char* data, size_t size);
    // Another reader of the source of a shareable lexer, from offset on, which it must not
    // outlive: through the caller's buffer of bufferSize bytes, and with what else it needs
    // taken from scratch when there is one, so that a worker thread that reads allocates nothing.
    Lexer(const Lexer& source, uint64_t offset, char* buffer, size_t bufferSize, Scratch* scratch);
    ~Lexer();
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;

    // To the start of the text: the source's first byte, or the one after a leading UTF-8
    // byte-order mark. Throws ReadError, as every call that reads the source does.
    void start();

    // Decides once, before the first read, how the source's lines end. Where its first
    // lineEndProbe bytes hold carriage returns and no newline, as classic Mac OS wrote lines,
    // every carriage return reads as a newline, so that such a file reads as the same file with
    // newlines; any other source reads as it stands. Lexers beside this one read alike.
    void detectLineEnds();
    static constexpr size_t lineEndProbe = 64 * 1024;

    // What says a file has not changed while it was read: its size and modification time; none
    // for sources that are not files.
    struct Stamp {
        uint64_t size = 0;
        int64_t seconds = 0, nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> stamp() const;

    // Skips white space, line ends included, and returns the following run of non-space
    // characters; empty at the end of the source. A word of wordLimit bytes or more is returned
    // as its first wordLimit bytes, and the rest of it is consumed without being held.
    std::string_view word();

    // Where the word word() returned last starts in the source.
    uint64_t wordOffset(std::string_view word) const
    {
        return word.size() < wordLimit ? offset() - word.size() : longWordStart_;
    }

    // A word read in pieces, by a reader that keeps only what it needs of a long one: wordStart()
    // skips white space, line ends included, and returns as much of the next word as the buffer
    // holds (empty at the end of the source); while wordEnded() is false, wordRest() returns the
    // next piece, empty when the word ended at the buffer's end.
    std::string_view wordStart();
    std::string_view wordRest();
    bool wordEnded() const { return pos_ < end_ || eof_; }

    // Consumes up to and including the next newline, or to the end of the source.
    void skipLine();

    // Consumes the keyword first, or first then second when second is not NUL, when word() would
    // return exactly that word next, and says whether it did.
    bool keywordAgain(char first, char second);

    // Where the next unread byte stands in the source.
    uint64_t offset() const { return base_ + static_cast<uint64_t>(pos_ - data_); }
    // Whether other lexers can read this one's source beside it, and how many bytes it has.
    bool shareable() const { return fd_ >= 0 || !file_; }
    uint64_t sourceSize() const;

    // Consumes like skipLine and returns what it consumed, the newline included; of a line that
    // does not stand whole in the buffer, only its first limit bytes.
    std::string_view restOfLine(size_t limit);

    // Consumes the white space before the next word on the line, newlines not; false at the end
    // of the source.
    bool skipBlanks() { return skipSpace(false); }

    // Consumes like skipLine and returns what it consumed; of a line that does not stand whole in
    // the buffer, what its first two words need: the white space before the first word and each
    // of the two words up to limit bytes, one byte of the white space between them, and nothing
    // after the second word. Those words, and a line of white space shorter than limit, are read
    // from it as from the whole line.
    std::string_view firstWordsOfLine(size_t limit);

    // Consumes like skipLine and returns what it consumed from the line's first word on, the
    // white space before it passed over; of a line that does not stand whole in the buffer, what
    // its words and its whole text need: its first limit + 1 bytes as they stand, then each run of
    // white space as one blank and each word up to limit + 1 bytes or to its first NUL, where a
    // name stops. Each word's name, and the text up to its first NUL when that is within limit,
    // are read from it as from the whole line.
    std::string_view wordsOfLine(size_t limit);

    // The device and inode of the file a lexer over a descriptor reads; false for other sources.
    bool fileIdentity(uint64_t& device, uint64_t& inode) const;

    // Reads a decimal number (sign, digits, fraction, exponent), correctly rounded. First skips
    // white space, line ends only if crossLines. Without a number only that space is consumed.
    bool number(float& out, bool crossLines);

    // Reads up to n short decimals in place, each after a run of blanks or none, while the
    // buffer has room for all n; returns how many it read. The rest are left to number().
    template <int n>
    PEK_HOT int shortDecimals(float* out);

    // Reads an integer: skips white space and line ends, an optional sign, then digits,
    // saturating at the int32 range. A sign without digits is consumed and nothing is read.
    PEK_HOT bool integer(int32_t& out);

    // The unread text when at least need bytes of it are in the buffer, else null. With advance
    // it lets a caller read a common case in place and fall back to the calls above otherwise.
    const char* window(ptrdiff_t need) const { return end_ - pos_ >= need ? pos_ : nullptr; }
    void advance(const char* to) { pos_ = to; }

    // Consumes a newline, or with cr a carriage return and newline, that comes next in the
    // buffer, as skipLine's first step does; false, consuming nothing, when none is seen there.
    template <bool cr = false>
    bool lineEndNext()
    {
        if (pos_ < end_ && *pos_ == '\n') {
            ++pos_;
            return true;
        }
        if (cr && end_ - pos_ >= 2 && pos_[0] == '\r' && pos_[1] == '\n') {
            pos_ += 2;
            return true;
        }
        return false;
    }

    // Consumes c if it is the next character.
    bool accept(char c);

private:
    std::string_view wordStartSlow();
    std::string_view longWord(std::string_view piece);
    ScratchString& spill();
    bool holdRun(bool blanks, size_t keep, ScratchString& held);
    template <class Each>
    void digitRun(Each&& each);
#if PEK_SSE2
    // Most lines end within 64 bytes: they are skipped without a call.
    bool skipLineWithin64();
#endif
    void skipLineSlow();
    // Skips white space, newlines only if crossLines, refilling as the buffer runs out; false at
    // the end of the source.
    bool skipSpace(bool crossLines);
    bool integerSlow(int32_t& out);
    bool refill();                          // pos_ == end_: reads the next block; false at the end
    size_t read(char* to, size_t want);     // want bytes, fewer only at the end of the source
    size_t readRaw(char* to, size_t want);  // the same, as the source holds them
    void readInPieces();                    // a source in memory read through a buffer of the lexer's own
    void compact(size_t need);              // keeps [pos_, end_) and fills the buffer after it
    bool numberSlow(float& out, bool crossLines);
    bool numberLong(float& out);  // a number that goes on past the buffer, read in pieces

    // A number's text needs at most this much lookahead past its digits ("e+5").
    static constexpr ptrdiff_t lookahead = 3;
    // Numbers shorter than this never straddle the buffer after a compaction.
    static constexpr ptrdiff_t numberWindow = 64;

    std::FILE* file_ = nullptr;     // owned; null for memory and for a lexer beside another
    int fd_ = -1;                   // read with pread when not negative
    const char* memory_ = nullptr;  // a source in memory, read in place unless its lines end in CR
    uint64_t memorySize_ = 0;
    bool linesKnown_ = false;     // detectLineEnds has looked
    bool crLines_ = false;        // carriage returns are read as newlines
    uint64_t next_ = 0;           // the source offset pread reads from next
    uint64_t base_ = 0;           // the source offset of data_[0]
    Scratch* scratch_ = nullptr;  // where a larger buffer comes from, when not null
    std::unique_ptr<char[]> owned_;
    char* buffer_ = nullptr;      // the buffer reads go into: owned_, the caller's or the scratch's
    const char* data_ = nullptr;  // start of the buffer (or of the memory block)
    size_t capacity_ = 0;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    bool eof_ = false;            // nothing is left to read beyond end_
    bool wholeSource_ = false;    // the buffer holds the source from its first byte to its last
    uint64_t longWordStart_ = 0;  // where the last word of wordLimit bytes or more starts
    ScratchString spill_;
};

// The members the readers call for every token, inline, out of the class so that it reads as the
// lexer's interface.

inline std::string_view Lexer::word()
{
    // Fast path: a keyword of one or two characters at the start of a line.
    if (end_ - pos_ >= 3 && !isSpace(pos_[0])) {
        const char* start = pos_;
        if (isSpace(start[1])) {
            pos_ += 1;
            return {start, 1};
        }
        if (isSpace(start[2])) {
            pos_ += 2;
            return {start, 2};
        }
    }
    std::string_view piece = wordStart();
    if (wordEnded() && piece.size() < wordLimit)
        return piece;
    return longWord(piece);
}

inline std::string_view Lexer::wordStart()
{
    while (pos_ < end_ && isSpace(*pos_))
        ++pos_;
    if (pos_ == end_)
        return wordStartSlow();
    const char* start = pos_;
    while (pos_ < end_ && !isSpace(*pos_))
        ++pos_;
    return {start, static_cast<size_t>(pos_ - start)};
}

inline void Lexer::skipLine()
{
    if (pos_ < end_ && *pos_ == '\n') {  // after the numbers of a v line, nearly always
        ++pos_;
        return;
    }
#if PEK_SSE2
    if (skipLineWithin64())
        return;
#endif
    skipLineSlow();
}

inline bool Lexer::keywordAgain(char first, char second)
{
    const char* p = window(3);
    if (!p || p[0] != first)
        return false;
    unsigned n = second ? 2 : 1;
    if (second && p[1] != second)
        return false;
    if (!isSpace(p[n]))
        return false;
    pos_ = p + n;
    return true;
}

inline bool Lexer::number(float& out, bool crossLines)
{
    if (end_ - pos_ > numberWindow) {
        const char* quick = pos_ - data_ >= 8 ? shortDecimal(pos_, out) : nullptr;
        if (quick) {  // after one blank, nearly always
            pos_ = quick;
            return true;
        }
        // A run of blanks and tabs, as some exporters align their columns with: a short
        // decimal after it is read in place too.
        const char* p = pos_;
        for (const char* limit = pos_ + 16; p < limit && (*p == ' ' || *p == '\t');)
            ++p;
        if (static_cast<unsigned char>(*p) > ' ') {  // no more white space: a number, or none
            // not the blank tried; shortDecimal reads the 9 bytes before a number's end
            if (p != pos_ + (*pos_ == ' ') && p - data_ >= 8 && (quick = shortDecimal(p, out))) {
                pos_ = quick;
                return true;
            }
            const char* stop = parseFloat(p, end_, out);
            if (end_ - stop >= lookahead) {
                pos_ = stop;
                return stop != p;
            }
        }
    }
    return numberSlow(out, crossLines);
}

template <int n>
PEK_HOT int Lexer::shortDecimals(float* out)
{
    const char* p = window(16 * n + 32);
    if (!p || p - data_ < 8)
        return 0;
#if PEK_SSE2
    // The usual line, blanks before each number, most often one: the blanks found at once let
    // the n be read side by side, none waiting for the end of the one before, each from the last
    // blank of its run. Each number must end where the next one's run starts, as when they are
    // read one after the other; else they are.
    if (window(64 + 32) && p[0] == ' ') {
        uint64_t blanks = 0;
        for (int i = 0; i < 4; ++i)
            blanks |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), _mm_set1_epi8(' ')))))
                      << 16 * i;
        uint64_t lasts = blanks & ~(blanks >> 1);
        const char* at[n];
        for (int i = 0; i < n; ++i, lasts &= lasts - 1)
            at[i] = lasts ? p + __builtin_ctzll(lasts) : nullptr;
        if (at[n - 1]) {
            float value[n];
            const char* end[n];
            for (int i = 0; i < n; ++i)
                end[i] = shortDecimal(at[i], value[i]);
            // a blank after a number starts the run that the next one's blank ends
            bool alike = true;
            for (int i = 0; i < n; ++i)
                alike &= end[i] != nullptr;
            for (int i = 0; alike && i + 1 < n; ++i)
                alike &= *end[i] == ' ';
            if (alike) {
                for (int i = 0; i < n; ++i)
                    out[i] = value[i];
                pos_ = end[n - 1];
                return n;
            }
        }
    }
#endif
    // One after the other, each from the last blank of its run; the runs kept short enough that
    // every number still has its 32 bytes in the window.
    const char* start = p;
    int i = 0;
    for (const char* q; i < n; ++i) {
        q = p;
        while (q[0] == ' ' && q[1] == ' ' && q < start + 16 * (i + 1))
            ++q;
        if (!(q = shortDecimal(q, out[i])))
            break;
        p = q;
    }
    pos_ = p;
    return i;
}

PEK_HOT bool Lexer::integer(int32_t& out)
{
    // Fast path: a short integer, or the character that ends a face, wholly inside the buffer.
    const char* p = pos_;
    while (p < end_ && isSpace(*p))
        ++p;
    if (end_ - p > 12) {
        bool negative = *p == '-';
        const char* q = p + (negative || *p == '+');
        uint64_t value;
        unsigned n = leadingDigits(q, value);
        if (n == 0) {
            pos_ = q;  // only white space, and a sign, are consumed
            return false;
        }
        if (n < 8) {  // eight digits or more take the saturating path
            pos_ = q + n;
            out = negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
            return true;
        }
    }
    return integerSlow(out);
}

inline bool Lexer::accept(char c)
{
    if (pos_ == end_ && !refill())
        return false;
    if (*pos_ != c)
        return false;
    ++pos_;
    return true;
}

#if PEK_SSE2
inline bool Lexer::skipLineWithin64()
{
    if (end_ - pos_ < 64)
        return false;
    const __m128i newline = _mm_set1_epi8('\n');
    for (const char* p = pos_; p < pos_ + 64; p += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, newline)))) {
            pos_ = p + __builtin_ctz(hits) + 1;
            return true;
        }
    }
    return false;
}
#endif

// Reads integers and literal characters from a word with the lexer's rules.
class WordCursor {
public:
    explicit WordCursor(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}
    bool integer(int32_t& out)
    {
        const char* q = pos_;
        bool negative = q < end_ && *q == '-';
        q += q < end_ && (negative || *q == '+');
        // nine digits never overflow; longer runs and signs without digits take the slow path
        const char* limit = end_ - q > 9 ? q + 9 : end_;
        const char* start = q;
        int32_t value = 0;
        for (; q < limit && isDigit(*q); ++q)
            value = value * 10 + (*q - '0');
        if (q != start && (q == end_ || !isDigit(*q))) {
            pos_ = q;
            out = negative ? -value : value;
            return true;
        }
        return integerSlow(out);
    }
    bool accept(char c)
    {
        if (pos_ == end_ || *pos_ != c)
            return false;
        ++pos_;
        return true;
    }

private:
    bool integerSlow(int32_t& out);

    const char* pos_;
    const char* end_;
};

}  // namespace pek
