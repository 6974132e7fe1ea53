// Private: the buffered lexer both readers share (words, line remainders, numbers, references).
//
// The grammar, the same on every path (ISO EBNF; "ws" is blank, \t, \n, \v, \f or \r):
//
//   number    = [ "+" | "-" ], ( digits, [ ".", { digit } ] | ".", digits ), [ exponent ] ;
//   exponent  = ( "e" | "E" ), [ "+" | "-" ], digits ;  (* without digits, not part of the number *)
//   index     = [ "+" | "-" ], digits ;                 (* saturates at the int32 range *)
//   reference = index                                   (* the form is chosen by a face's first  *)
//             | index, "/", index                       (* reference; the others are read in it, *)
//             | index, "/", index, "/", index           (* each index after the first optional   *)
//             | index, "//", index ;                    (* and left at its previous value        *)
//   digits    = digit, { digit } ;
//
// White space before a number is any ws but the newline in OBJ statements (a number is not looked
// for on the next line) and any ws in material libraries; before an index, any ws. A number is
// rounded correctly to the nearest float; one past the float range is an infinity.
//
// The fast paths, each reading a subset in place and leaving the rest to a general path; the
// test named last proves that the two read alike.
//
// - shortDecimal, an SSE2 and a scalar variant: [one blank] ["-"] digits ["." digits], no exponent,
//   at most 15 bytes with its blank (scalar: at most 7 and 7 digits). Else parseFloat.
//   ShortDecimal.ReadsWhatParseFloatReads (both variants), ObjReader.RandomNumbersReadAlike...
// - parseFloat's exact step: at most 19 digits, a mantissa up to 2^24, an exponent within 10.
//   Else, up to 19 digits, fast_float's decimal-to-binary step on the digits scanned; else (a
//   mantissa cut short, or a rare case that step leaves undecided) fast_float's from_chars on
//   the text. ParseFloat.RoundsLikeStrtof, ParseFloat.LongMantissasRoundLikeStrtof.
// - Lexer::number and shortDecimals: a number with 64 bytes of buffer after it, read in place.
//   Else numberSlow, which compacts the buffer first. shortDecimals with SSE2 reads a line whose
//   numbers each follow one blank side by side, when each ends at the next one's blank; else one
//   after the other. ObjReader.RandomNumbersReadAlikeThroughAnyBuffer.
// - Lexer::integer: an index of 1 to 7 digits with 12 bytes of buffer after it. Else integerSlow.
//   ObjReader.RandomFacesReadAlikeThroughAnyBuffer.
// - WordCursor::integer: an index of 1 to 9 digits. Else integerSlow, which saturates.
//   ObjReader.FacesByFormFanAndRelativeIndex (saturation rows).
// - referenceInPlace (objreader.cpp): up to 17 ws, then unsigned indices of 1 to 7 digits in the
//   face's form and no "/" after. Else scanReference. ObjReader.RandomFacesReadAlikeThroughAnyBuffer.
// - detectInPlace (objreader.cpp): a first reference of that kind, then ws. Else detectForm on the
//   word (firstReference). ObjReader.RandomFacesReadAlikeThroughAnyBuffer (faces after "f " and
//   after "f").
// - referenceRun (objreader.cpp): the rest of a face's line at once from the kinds of its bytes
//   (byteKinds, SSE2 or scalar), blanks and references of the face's form of 1 to 7 digits, which
//   counting counts (a face's first line whole, its first reference and form too: firstForm)
//   and filling reads side by side (referenceAt). Else detectInPlace and readReference.
//   ObjReader.RandomFacesReadAlikeThroughAnyBuffer (the lines of every form).
// - word, skipLine (SSE2: a newline within 64 bytes), keywordAgain: short keywords and lines in
//   place. Else wordStartSlow, longWord and skipLineSlow. ObjReader.BufferBoundariesChangeNothing.
// - findSpace, an SSE2 and a scalar variant: the end of a long word, 16 bytes at a time. Else one
//   byte at a time. FindSpace.FindsWhatAByteLoopFinds (both variants).
//
// Tokens that pass the buffer are read in pieces, in bounded memory, and proven against the whole
// text read in place:
// - numberLong: a number kept as its first 800 significant digits, whether one left out was not
//   0, and its scale. LongNumber.ReadsWhatParseFloatReadsWhole.
// - word: held up to wordLimit bytes, the rest read through.
//   ObjReader.LongWordsReadAlikeThroughAnyBuffer.
// - restOfLine, firstWordsOfLine: of a line that gives a name, what the name needs.
//   ObjReader.LongNamesReadAlikeThroughAnyBuffer, MtlReader.LongTokensReadAlikeThroughAnyBuffer.
// - firstReference (objreader.cpp): a face's first reference kept as its indices' values.
//   ObjReader.LongFirstReferencesReadAlikeThroughAnyBuffer.
//
// The general paths read through any buffer, down to one byte, and the tests run them that way
// against the fast paths. PEK_NO_SIMD builds the scalar variants, which the test script also runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "scratch.h"

#if defined(__SSE2__) && !defined(PEK_NO_SIMD)
#define PEK_SSE2 1
#include <emmintrin.h>
#endif

// The hot helpers are inlined whatever the optimisation level: at -O2 GCC would call several of
// them, and an -O2 build left that way loaded 5 to 33 percent slower than one at -O3.
#define PEK_HOT [[gnu::always_inline]] inline

namespace pek {

inline bool isSpace(char c)
{
    // blank, \t, \n, \v, \f, \r
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Parses a decimal number at the start of [first, last) by the lexer's grammar; returns the
// end of the number, or first when none stands there. The value is correctly rounded.
const char* parseFloat(const char* first, const char* last, float& out);

// The value of eight digits, one per byte as 0..9, the first in the lowest byte.
PEK_HOT uint64_t eightDigitsValue(uint64_t x)
{
    x = x * 10 + (x >> 8);
    return (((x & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
            (((x >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >> 32;
}

// The value of n digits (1 to 8), one per byte from the lowest, as 0..9; higher bytes are ignored.
PEK_HOT uint64_t digitsValue(uint64_t x, unsigned n)
{
    return eightDigitsValue(x << 8 * (8 - n));  // as if the n digits were led by zeros
}

PEK_HOT uint64_t load8(const char* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The leading decimal digits among the 8 bytes at p, all readable: how many, and their value.
PEK_HOT unsigned leadingDigits(const char* p, uint64_t& value)
{
    uint64_t x = load8(p) ^ 0x3030303030303030u;  // a digit byte becomes 0..9
    // the top bit of every byte that is not a digit; carries only reach bytes after it
    uint64_t other = ((x + 0x7676767676767676u) | x) & 0x8080808080808080u;
    unsigned n = other ? static_cast<unsigned>(__builtin_ctzll(other)) / 8 : 8;
    if (n == 0)
        return 0;
    value = digitsValue(x, n);
    return n;
}

// Powers of ten that a float holds exactly.
inline constexpr float exactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// mantissa * 10^exponent correctly rounded, by fast_float's decimal-to-binary step on digits
// already scanned; false in the rare cases that step cannot decide, which need the text itself.
// Out of line, so that the short decimals' path stays small enough to be inlined.
bool decimalToFloat(uint64_t mantissa, int64_t exponent, float& out);

// mantissa / 10^k, negated if negative, for k up to 10: one division when both are exact in a
// float, which then rounds correctly, else the decimal-to-binary step; false if that step left
// it undecided, for parseFloat to read.
PEK_HOT bool shortDecimalValue(uint64_t mantissa, unsigned k, bool negative, float& out)
{
    float value;
    if (mantissa <= (uint64_t{1} << 24))
        value = static_cast<float>(mantissa) / exactPowersOfTen[k];
    else if (!decimalToFloat(mantissa, -static_cast<int64_t>(k), value))
        return false;
    out = negative ? -value : value;
    return true;
}

// The bytes [64 - 8n, 64) of a word, for n of 0 to 8: where n digits that end it stand.
inline constexpr uint64_t lastBytes[] = {0, 0xFF00000000000000u, 0xFFFF000000000000u, 0xFFFFFF0000000000u,
                                         0xFFFFFFFF00000000u, 0xFFFFFFFFFF000000u, 0xFFFFFFFFFFFF0000u,
                                         0xFFFFFFFFFFFFFF00u, 0xFFFFFFFFFFFFFFFFu};

// The eight digits of a number that end at end, as 0..9 with the last in the highest byte, of
// which the last fraction (0 to 8; 8 too without a point) follow the point: those come from the
// 8 bytes before end, the others from one byte earlier, which skips the point. Reads the 9 bytes
// before end.
PEK_HOT uint64_t lastDigits(const char* end, unsigned fraction)
{
    uint64_t fractionBytes = lastBytes[fraction];
    uint64_t x = (load8(end - 8) & fractionBytes) | (load8(end - 9) & ~fractionBytes);
    return x ^ 0x3030303030303030u;
}

#if PEK_SSE2
// shortDecimalSse2's numbers of 9 to 15 digits that end at p + end: out of line, so that the
// path of the usual shorter ones stays small enough to be inlined.
const char* longDecimalSse2(const char* p, unsigned end, unsigned n, unsigned k, bool point, bool negative,
                            float& out);

// shortDecimal with SSE2: the number's extent comes from masks of one 16-byte load, so that the
// next number's position waits on no load but this one; the digits' values are gathered beside it.
PEK_HOT const char* shortDecimalSse2(const char* p, float& out)
{
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
    unsigned points = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('.'))));
    unsigned signs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('-'))));
    unsigned blank = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')))) & 1;
    unsigned stops = ~digits;  // bits 16 and up are past the load: never digits
    bool negative = (signs >> blank) & 1;
    unsigned q = blank + negative;
    unsigned whole = static_cast<unsigned>(__builtin_ctz(stops >> q));
    if (whole == 0)
        return nullptr;
    unsigned end = q + whole, k = 0;
    bool point = (points >> end) & 1;
    if (point) {
        k = static_cast<unsigned>(__builtin_ctz(stops >> (end + 1)));
        end += 1 + k;
    }
    unsigned n = whole + k;
    if ((p[end] | 0x20) == 'e')
        return nullptr;
    if (n > 8)
        return longDecimalSse2(p, end, n, k, point, negative, out);
    // The n digits as the last bytes of one word.
    uint64_t x = lastDigits(p + end, point ? k : 8) & lastBytes[n];
    return shortDecimalValue(eightDigitsValue(x), k, negative, out) ? p + end : nullptr;
}
#endif

// shortDecimal without SIMD: the integer and fraction digits as two runs of at most 7 each.
PEK_HOT const char* shortDecimalScalar(const char* p, float& out)
{
    p += *p == ' ';
    bool negative = *p == '-';
    const char* q = p + negative;
    uint64_t whole, fraction = 0;
    unsigned n = leadingDigits(q, whole), k = 0;
    if (n == 0 || n == 8)
        return nullptr;
    q += n;
    if (*q == '.') {
        k = leadingDigits(++q, fraction);
        if (k == 8)
            return nullptr;
        q += k;
    }
    if (*q == 'e' || *q == 'E')
        return nullptr;
    static constexpr uint64_t scale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    return shortDecimalValue(whole * scale[k] + fraction, k, negative, out) ? q : nullptr;
}

// The decimals exporters write, "-12.345678", "-235.313995" and the like, parsed in place: at most
// 15 bytes with the blank that may lead it (without SSE2, 7 integer and 7 fraction digits),
// converted from the digits gathered and correctly rounded, the longer ones out of line. Needs 8
// readable bytes before p and 32 at p; returns the end, or null to leave the number to parseFloat.
PEK_HOT const char* shortDecimal(const char* p, float& out)
{
#if PEK_SSE2
    return shortDecimalSse2(p, out);
#else
    return shortDecimalScalar(p, out);
#endif
}

// The kinds of the bytes a face's line is made of, one bit per byte, the first byte in the lowest
// bit: of the 64 at p, or of those up to the first newline and a few after it (at most 16).
struct ByteKinds {
    uint64_t blank = 0, digit = 0, slash = 0, newline = 0, cr = 0;
};

#if PEK_SSE2
PEK_HOT ByteKinds byteKindsSse2(const char* p)
{
    ByteKinds k;
    for (int i = 0; i < 4; ++i) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
        auto bits = [&](__m128i m) {
            return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << 16 * i;
        };
        k.blank |= bits(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')));
        k.digit |= bits(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d));
        k.slash |= bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('/')));
        k.newline |= bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')));
        k.cr |= bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('\r')));
        if (k.newline)  // the bytes past the line's end are not looked at
            break;
    }
    return k;
}
#endif

inline ByteKinds byteKindsScalar(const char* p)
{
    ByteKinds k;
    for (int i = 0; i < 64; ++i) {
        uint64_t bit = uint64_t{1} << i;
        k.blank |= p[i] == ' ' ? bit : 0;
        k.digit |= isDigit(p[i]) ? bit : 0;
        k.slash |= p[i] == '/' ? bit : 0;
        k.newline |= p[i] == '\n' ? bit : 0;
        k.cr |= p[i] == '\r' ? bit : 0;
        if (p[i] == '\n')
            break;
    }
    return k;
}

PEK_HOT ByteKinds byteKinds(const char* p)
{
#if PEK_SSE2
    return byteKindsSse2(p);
#else
    return byteKindsScalar(p);
#endif
}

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
    std::string_view word()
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

    // Where the word word() returned last starts in the source.
    uint64_t wordOffset(std::string_view word) const
    {
        return word.size() < wordLimit ? offset() - word.size() : longWordStart_;
    }

    // A word read in pieces, by a reader that keeps only what it needs of a long one: wordStart()
    // skips white space, line ends included, and returns as much of the next word as the buffer
    // holds (empty at the end of the source); while wordEnded() is false, wordRest() returns the
    // next piece, empty when the word ended at the buffer's end.
    std::string_view wordStart()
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
    std::string_view wordRest();
    bool wordEnded() const { return pos_ < end_ || eof_; }

    // Consumes up to and including the next newline, or to the end of the source.
    void skipLine()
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

    // Consumes the keyword first, or first then second when second is not NUL, when word() would
    // return exactly that word next, and says whether it did.
    bool keywordAgain(char first, char second)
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

    // Where the next unread byte stands in the source.
    uint64_t offset() const { return base_ + static_cast<uint64_t>(pos_ - data_); }
    // Whether other lexers can read this one's source beside it, and how many bytes it has.
    bool shareable() const { return fd_ >= 0 || !file_; }
    uint64_t sourceSize() const;

    // Consumes like skipLine and returns what it consumed, the newline included; of a line that
    // does not stand whole in the buffer, only its first limit bytes.
    std::string_view restOfLine(size_t limit);

    // Consumes like skipLine and returns what it consumed; of a line that does not stand whole in
    // the buffer, what its first two words need: the white space before the first word and each
    // of the two words up to limit bytes, one byte of the white space between them, and nothing
    // after the second word. Those words, and a line of white space shorter than limit, are read
    // from it as from the whole line.
    std::string_view firstWordsOfLine(size_t limit);

    // The device and inode of the file a lexer over a descriptor reads; false for other sources.
    bool fileIdentity(uint64_t& device, uint64_t& inode) const;

    // Reads a decimal number (sign, digits, fraction, exponent), correctly rounded. First skips
    // white space, line ends only if crossLines. Without a number only that space is consumed.
    bool number(float& out, bool crossLines)
    {
        if (end_ - pos_ > numberWindow) {
            const char* quick = pos_ - data_ >= 8 ? shortDecimal(pos_, out) : nullptr;
            if (quick) {  // after one blank, nearly always
                pos_ = quick;
                return true;
            }
            const char* p = pos_ + (*pos_ == ' ');
            if (static_cast<unsigned char>(*p) > ' ') {  // no more white space: a number, or none
                const char* stop = parseFloat(p, end_, out);
                if (end_ - stop >= lookahead) {
                    pos_ = stop;
                    return stop != p;
                }
            }
        }
        return numberSlow(out, crossLines);
    }

    // Reads up to n short decimals in place, each after one blank at most, while the buffer has
    // room for all n; returns how many it read. The rest are left to number().
    template <int n>
    PEK_HOT int shortDecimals(float* out)
    {
        const char* p = window(16 * n + 32);
        if (!p || p - data_ < 8)
            return 0;
#if PEK_SSE2
        // The usual line, one blank before each number: the blanks found at once let the n be
        // read side by side, none waiting for the end of the one before. Each number must end at
        // the blank of the next, as when they are read one after the other; else they are.
        if (window(64 + 32) && p[0] == ' ') {
            uint64_t blanks = 0;
            for (int i = 0; i < 4; ++i)
                blanks |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), _mm_set1_epi8(' ')))))
                          << 16 * i;
            const char* at[n];
            for (int i = 0; i < n; ++i, blanks &= blanks - 1)
                at[i] = blanks ? p + __builtin_ctzll(blanks) : nullptr;
            if (at[n - 1]) {
                float value[n];
                const char* end[n];
                for (int i = 0; i < n; ++i)
                    end[i] = shortDecimal(at[i], value[i]);
                bool alike = end[n - 1] != nullptr;
                for (int i = 0; i + 1 < n; ++i)
                    alike &= end[i] == at[i + 1];
                if (alike) {
                    for (int i = 0; i < n; ++i)
                        out[i] = value[i];
                    pos_ = end[n - 1];
                    return n;
                }
            }
        }
#endif
        int i = 0;
        for (const char* q; i < n && (q = shortDecimal(p, out[i])); ++i)
            p = q;
        pos_ = p;
        return i;
    }

    // Reads an integer: skips white space and line ends, an optional sign, then digits,
    // saturating at the int32 range. A sign without digits is consumed and nothing is read.
    PEK_HOT bool integer(int32_t& out)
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

    // The unread text when at least need bytes of it are in the buffer, else null. With advance
    // it lets a caller read a common case in place and fall back to the calls above otherwise.
    const char* window(ptrdiff_t need) const { return end_ - pos_ >= need ? pos_ : nullptr; }
    void advance(const char* to) { pos_ = to; }

    // Consumes c if it is the next character.
    bool accept(char c)
    {
        if (pos_ == end_ && !refill())
            return false;
        if (*pos_ != c)
            return false;
        ++pos_;
        return true;
    }

private:
    std::string_view wordStartSlow();
    std::string_view longWord(std::string_view piece);
    ScratchString& spill();
    bool holdRun(bool blanks, size_t keep, ScratchString& held);
    template <class Each>
    void digitRun(Each&& each);
#if PEK_SSE2
    // Most lines end within 64 bytes: they are skipped without a call.
    bool skipLineWithin64()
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
    void skipLineSlow();
    bool integerSlow(int32_t& out);
    bool refill();              // pos_ == end_: reads the next block; false at the end
    size_t read(char* to, size_t want);  // want bytes, fewer only at the end of the source
    size_t readRaw(char* to, size_t want);  // the same, as the source holds them
    void readInPieces();        // a source in memory read through a buffer of the lexer's own
    void compact(size_t need);  // keeps [pos_, end_) and fills the buffer after it
    bool numberSlow(float& out, bool crossLines);
    bool numberLong(float& out);  // a number that goes on past the buffer, read in pieces

    // A number's text needs at most this much lookahead past its digits ("e+5").
    static constexpr ptrdiff_t lookahead = 3;
    // Numbers shorter than this never straddle the buffer after a compaction.
    static constexpr ptrdiff_t numberWindow = 64;

    std::FILE* file_ = nullptr;   // owned; null for memory and for a lexer beside another
    int fd_ = -1;                 // read with pread when not negative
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
    bool eof_ = false;             // nothing is left to read beyond end_
    bool wholeSource_ = false;     // the buffer holds the source from its first byte to its last
    uint64_t longWordStart_ = 0;   // where the last word of wordLimit bytes or more starts
    ScratchString spill_;
};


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

// Adds decimal digit d to a magnitude that saturates just past the int32 range.
inline int64_t pushDigit(int64_t magnitude, int d)
{
    magnitude = magnitude * 10 + d;
    return magnitude > (int64_t{1} << 31) ? (int64_t{1} << 31) : magnitude;
}

inline int32_t signedValue(int64_t magnitude, bool negative)
{
    if (negative)
        return static_cast<int32_t>(-magnitude);  // -2^31 at most
    return static_cast<int32_t>(magnitude > INT32_MAX ? INT32_MAX : magnitude);
}

} // namespace pek
