// SPDX-License-Identifier: MIT
// Private: a face's references: the kinds of a line's bytes, how each form is written and read,
// in place, in runs of the 64 bytes at the lexer, or in pieces; the code both handlers of faces share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lexer.h"
#include "numbers.h"
#include "pek.h"

namespace pek {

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

// How the references of one face are written.
enum class Form { Vertex, VertexTexture, VertexTextureNormal, VertexNormal };

struct Reference {
    int32_t v = 0, t = 0, n = 0;
};

// Reads one reference of the given form; returns how many integers it read, left to right.
template <Form form, class In>
int scanReference(In& in, Reference& r)
{
    if (!in.integer(r.v))
        return 0;
    if constexpr (form == Form::Vertex) {
        return 1;
    } else if constexpr (form == Form::VertexNormal) {
        return in.accept('/') && in.accept('/') && in.integer(r.n) ? 2 : 1;
    } else if constexpr (form == Form::VertexTexture) {
        return in.accept('/') && in.integer(r.t) ? 2 : 1;
    } else {
        if (!in.accept('/') || !in.integer(r.t))
            return 1;
        return in.accept('/') && in.integer(r.n) ? 3 : 2;
    }
}

// In-place reading, with at least 8 readable bytes past every position it reaches: the white
// space before a reference (at most 17 characters, the one usual blank taken first), and an
// unsigned integer of one to seven digits. False leaves the text to the general path.
PEK_HOT bool skipSpaceInPlace(const char*& p)
{
    p += *p == ' ';
    if (isDigit(*p))  // a digit after one blank, nearly always
        return true;
    for (const char* limit = p + 16; isSpace(*p); ++p)
        if (p == limit)
            return false;
    return true;
}

PEK_HOT bool integerInPlace(const char*& p, int32_t& out)
{
    uint64_t value;
    unsigned n = leadingDigits(p, value);
    if (n == 0 || n == 8)
        return false;
    out = static_cast<int32_t>(value);
    p += n;
    return true;
}

// The usual reference, read in place: some white space, then unsigned integers of up to seven
// digits joined by the form's slashes, and no slash after them; or the end of the face. -1 leaves
// anything else to scanReference, which reads it by the same rules.
template <Form form>
[[gnu::always_inline]] inline int referenceInPlace(Lexer& in, Reference& r)
{
    const char* p = in.window(64);  // room for 17 spaces and three 8-byte digit loads
    if (!p || !skipSpaceInPlace(p))
        return -1;
    if (!isDigit(*p)) {
        if (*p == '+' || *p == '-')
            return -1;
        in.advance(p);  // the face ends here; the white space before is consumed, as always
        return 0;
    }
    Reference next = r;
    if (!integerInPlace(p, next.v))
        return -1;
    int read = 1;
    if constexpr (form == Form::VertexTexture || form == Form::VertexTextureNormal) {
        if (*p++ != '/' || !integerInPlace(p, next.t))
            return -1;
        ++read;
    }
    if constexpr (form == Form::VertexTextureNormal) {
        if (*p++ != '/' || !integerInPlace(p, next.n))
            return -1;
        ++read;
    }
    if constexpr (form == Form::VertexNormal) {
        if (p[0] != '/' || p[1] != '/')
            return -1;
        p += 2;
        if (!integerInPlace(p, next.n))
            return -1;
        ++read;
    }
    if (*p == '/')
        return -1;
    in.advance(p);
    r = next;
    return read;
}

// The general path reads into a fresh reference and only the integers it read replace those of
// r, so the values never leave the caller: a counting pass drops them unread. A tidy-up that
// reads into r itself keeps them alive again (bench/README.md, "How the parsing got there").
template <Form form>
[[gnu::always_inline]] inline int readReference(Lexer& in, Reference& r)
{
    int read = referenceInPlace<form>(in, r);
    if (read >= 0)
        return read;
    Reference fresh;
    read = scanReference<form>(in, fresh);
    if (read >= 1)
        r.v = fresh.v;
    if constexpr (form == Form::VertexTexture || form == Form::VertexTextureNormal)
        if (read >= 2)
            r.t = fresh.t;
    if constexpr (form == Form::VertexTextureNormal)
        if (read >= 3)
            r.n = fresh.n;
    if constexpr (form == Form::VertexNormal)
        if (read >= 2)
            r.n = fresh.n;
    return read;
}

// The bits set in x, without the POPCNT instruction that the baseline x86-64 lacks (GCC would
// call a library function).
PEK_HOT unsigned bitCount(uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

// The references of a face that stand whole in the 64 bytes at a lexer's position, found at once
// from the kinds of those bytes rather than one after the other, so that reading each waits on
// no other: where each starts, and where the lexer goes on.
struct ReferenceRun {
    static constexpr ptrdiff_t window = 80;  // the 64 bytes, and room for 8-byte loads in them
    uint64_t starts = 0;                     // a bit at the first byte of each reference
    uint64_t digits = 0;                     // and at each digit
    unsigned end = 0;                        // where the lexer goes on
    bool lineEnds = false;                   // the run reaches its line's end
    bool faceEnds = false;                   // and the face ends there: no reference, sign or white space follows
};

// The run at p, where white space or the line's end stands: blanks, then references of the form,
// each of unsigned integers of one to seven digits joined by the form's slashes, up to the line's
// end (a carriage return may stand before it), or without one in the 64 bytes up to their last
// blank. False leaves the text to readReference, which reads such a run by the same rules.
template <Form form>
PEK_HOT bool referenceRun(const char* p, const ByteKinds& k, ReferenceRun& run)
{
    unsigned stop;  // the run is the bytes [0, stop)
    run.lineEnds = k.newline != 0;
    if (run.lineEnds)
        stop = static_cast<unsigned>(__builtin_ctzll(k.newline));
    else if (k.blank > 1)
        stop = 63 - static_cast<unsigned>(__builtin_clzll(k.blank));
    else
        return false;
    uint64_t in = (uint64_t{1} << stop) - 1;
    uint64_t blank = k.blank & in, digit = k.digit & in, slash = k.slash & in;
    if (run.lineEnds && stop > 0)
        blank |= k.cr & (uint64_t{1} << (stop - 1));
    if ((blank | digit | slash) != in || (stop > 0 && !(blank & 1)))
        return false;
    uint64_t two = digit & (digit << 1), four = two & (two << 2);
    if (four & (four << 4))  // eight digits in a row
        return false;
    uint64_t text = digit | slash;
    run.starts = text & ~(text << 1);
    run.digits = digit;
    if constexpr (form == Form::Vertex) {
        if (slash)
            return false;
    } else {
        // every slash (or "//") between digits, as many in each reference as the form has
        uint64_t digitBefore = digit << 1, digitAfter = digit >> 1, joins;
        if constexpr (form == Form::VertexNormal) {
            joins = slash & (slash >> 1);
            if (slash != (joins | (joins << 1)) || (joins & ~digitBefore) || ((joins << 1) & ~digitAfter))
                return false;
        } else {
            joins = slash;
            if (slash & ~(digitBefore & digitAfter))
                return false;
        }
        // as many joins in each reference as the form has, for all references at once: a bit
        // added at the first digit of each group of digits carries to the byte after the group,
        // at the furthest the run's end, so no carry passes the 64 bits or into another group
        auto after = [&](uint64_t groupStarts) { return (digit + groupStarts) & ~digit; };
        uint64_t join = after(run.starts);
        if (join & ~joins)
            return false;
        if constexpr (form == Form::VertexTextureNormal) {
            join = after(join << 1);
            if (join & ~joins)
                return false;
        }
        if (after(join << (form == Form::VertexNormal ? 2 : 1)) & slash)
            return false;
    }
    run.faceEnds = false;
    run.end = stop;
    if (run.lineEnds) {
        char next = p[stop + 1];
        run.faceEnds = !isSpace(next) && !isDigit(next) && next != '+' && next != '-';
        run.end += run.faceEnds;
    }
    return true;
}
template <Form form>
PEK_HOT bool referenceRun(const char* p, ReferenceRun& run)
{
    return referenceRun<form>(p, byteKinds(p), run);
}

// The digits among the bytes at p up to the first that is neither a digit nor a blank, and where
// that one stands (stop); false when all 64 are. Two kinds of byte instead of byteKinds' five.
#if PEK_SSE2
PEK_HOT bool plainBytesSse2(const char* p, unsigned& stop, uint64_t& digits)
{
    digits = 0;
    for (int i = 0; i < 4; ++i) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
        __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
        unsigned plain =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, _mm_cmpeq_epi8(c, _mm_set1_epi8(' ')))));
        digits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(digit))) << 16 * i;
        if (plain != 0xFFFF) {
            stop = 16 * static_cast<unsigned>(i) + static_cast<unsigned>(__builtin_ctz(~plain));
            return true;
        }
    }
    return false;
}
#endif

inline bool plainBytesScalar(const char* p, unsigned& stop, uint64_t& digits)
{
    digits = 0;
    for (unsigned i = 0; i < 64; ++i) {
        if (isDigit(p[i])) {
            digits |= uint64_t{1} << i;
        } else if (p[i] != ' ') {
            stop = i;
            return true;
        }
    }
    return false;
}

PEK_HOT bool plainBytes(const char* p, unsigned& stop, uint64_t& digits)
{
#if PEK_SSE2
    return plainBytesSse2(p, stop, digits);
#else
    return plainBytesScalar(p, stop, digits);
#endif
}

// A face written the way scanned meshes write theirs, "f 21217 21216 20400": at p, where white
// space stands, blanks and unsigned vertex indices, then the line's end (a carriage return may
// stand before it) within the 64 bytes, and no reference, sign or white space on the next line to
// go on with the face. starts gets a bit at each index's first byte, digit at each of its digits,
// end where the lexer goes on.
// With values, which reads the indices, none may have more than seven digits; counting needs only
// how many there are. False leaves the face to referenceRun and the general path, which read such
// a face by the same rules; none of it is consumed here.
template <bool values>
PEK_HOT bool plainFace(const char* p, uint64_t& starts, uint64_t& digit, unsigned& end)
{
    unsigned stop;
    if (!plainBytes(p, stop, digit))
        return false;
    unsigned newline = stop + (p[stop] == '\r');
    if (p[newline] != '\n')
        return false;
    digit &= (uint64_t{1} << stop) - 1;
    starts = digit & ~(digit << 1);
    if (!starts || (digit & 1))  // no reference, or one glued to the keyword
        return false;
    if constexpr (values) {
        uint64_t two = digit & (digit << 1), four = two & (two << 2);
        if (four & (four << 4))  // eight digits in a row
            return false;
    }
    char next = p[newline + 1];
    if (isSpace(next) || isDigit(next) || next == '+' || next == '-')
        return false;
    end = newline + 1;
    return true;
}

// The plain face at the lexer's position, the lexer moved past it: its line's bytes, with starts
// and digit as plainFace gives them; null leaves the face to the other paths.
template <bool values>
PEK_HOT const char* takePlainFace(Lexer& lexer, uint64_t& starts, uint64_t& digit)
{
    const char* p = lexer.window(ReferenceRun::window);
    unsigned end;
    if (!p || !plainFace<values>(p, starts, digit, end))
        return nullptr;
    lexer.advance(p + end);
    return p;
}

// Hands each run of references that referenceRun finds from the lexer's position to each(p,
// starts, digits), and moves past it, while the face goes on; says whether the face ended in a run, so
// that every read after it would read nothing.
template <Form form, class Each>
PEK_HOT bool referenceRuns(Lexer& lexer, Each&& each)
{
    for (ReferenceRun run;;) {
        const char* p = lexer.window(ReferenceRun::window);
        if (!p || !referenceRun<form>(p, run))
            return false;
        each(p, run.starts, run.digits);
        lexer.advance(p + run.end);
        if (run.faceEnds)
            return true;
        if (run.lineEnds)
            return false;
    }
}

// The form of the first reference among the kinds of the bytes at p: what detectInPlace would
// find there if the reference is one referenceRun reads; false for any other. A wrong guess
// would only cost time: a line's references all have the one form referenceRun reads them in.
PEK_HOT bool firstForm(const ByteKinds& k, Form& form)
{
    uint64_t text = k.digit | k.slash;
    uint64_t first = text ^ (text & (text + (text & -text)));  // the lowest run of text's bits
    uint64_t slash = k.slash & first;
    if (slash & (slash >> 1))
        form = Form::VertexNormal;
    else if (!slash)
        form = Form::Vertex;
    else if (!(slash & (slash - 1)))
        form = Form::VertexTexture;
    else if (uint64_t rest = slash & (slash - 1); !(rest & (rest - 1)))
        form = Form::VertexTextureNormal;
    else
        return false;
    return true;
}

// The reference of the form that starts at byte q of p, among the bytes whose digits have their
// bits in digits, as referenceRun and plainFace find them: each integer's length from those bits,
// so that no integer's bytes are looked at twice.
[[gnu::always_inline]] inline int32_t integerIn(const char* p, uint64_t digits, unsigned& q, unsigned joins)
{
    unsigned n = static_cast<unsigned>(__builtin_ctzll(~(digits >> q)));
    auto value = static_cast<int32_t>(digitsValue(load8(p + q) ^ 0x3030303030303030u, n));
    q += n + joins;
    return value;
}

template <Form form>
[[gnu::always_inline]] inline Reference referenceIn(const char* p, uint64_t digits, unsigned q)
{
    Reference r;
    r.v = integerIn(p, digits, q, form == Form::VertexNormal ? 2 : 1);
    if constexpr (form == Form::VertexTexture || form == Form::VertexTextureNormal)
        r.t = integerIn(p, digits, q, 1);
    if constexpr (form == Form::VertexTextureNormal || form == Form::VertexNormal)
        r.n = integerIn(p, digits, q, 1);
    return r;
}

// each.template operator()<form>(): code of its own for each form, which the reads of a face's
// references take as a constant.
template <class Each>
PEK_HOT auto withForm(Form form, Each&& each)
{
    switch (form) {
    case Form::Vertex: return each.template operator()<Form::Vertex>();
    case Form::VertexTexture: return each.template operator()<Form::VertexTexture>();
    case Form::VertexTextureNormal: return each.template operator()<Form::VertexTextureNormal>();
    case Form::VertexNormal: break;
    }
    return each.template operator()<Form::VertexNormal>();
}

// The face's first reference decides its form. One scan in the fullest form tells them apart:
// the "v/t" and "v" forms read the same prefix that "v/t/n" does.
inline Form detectForm(std::string_view word, Reference& r)
{
    if (word.find("//") != std::string_view::npos) {
        WordCursor cursor(word);
        scanReference<Form::VertexNormal>(cursor, r);
        return Form::VertexNormal;
    }
    WordCursor cursor(word);
    switch (scanReference<Form::VertexTextureNormal>(cursor, r)) {
    case 3: return Form::VertexTextureNormal;
    case 2: return Form::VertexTexture;
    default: return Form::Vertex;
    }
}

// A face's first reference that does not stand whole in the buffer, read in pieces into a short
// text that detectForm reads as it would read the whole word: each run of digits becomes the
// digits of its value, saturated as the integers are; of the rest only the first bytes are kept,
// which is all that the scans read (three signed integers of at most ten digits, two slashes
// and the byte after, 36 bytes), and a "//" after them when one stands further on.
class LongReference {
public:
    void add(std::string_view piece)
    {
        for (char c : piece) {
            if (isDigit(c)) {
                run_ = pushDigit(run_ < 0 ? 0 : run_, c - '0');
                slash_ = false;
                continue;
            }
            endRun();
            doubleSlash_ |= slash_ && c == '/';
            slash_ = c == '/';
            keep(c);
        }
    }

    std::string_view text()
    {
        endRun();
        if (doubleSlash_ && text_.find("//") == std::string::npos)
            text_ += "//";
        return text_;
    }

private:
    static constexpr size_t kept = 64;

    void endRun()
    {
        if (run_ < 0)
            return;
        for (char c : std::to_string(run_))
            keep(c);
        run_ = -1;
    }
    void keep(char c)
    {
        if (text_.size() < kept)
            text_ += c;
    }

    std::string text_;
    int64_t run_ = -1;  // the value of the digits being read, or -1 between runs
    bool slash_ = false, doubleSlash_ = false;
};

[[gnu::noinline]] inline std::string_view longFirstReference(Lexer& in, std::string_view piece, std::string& kept)
{
    LongReference summary;
    summary.add(piece);
    while (!in.wordEnded())
        summary.add(in.wordRest());
    kept = summary.text();
    return kept;
}

// The face's first reference as detectForm reads it, in bounded memory: a word wholly in the
// buffer as it stands, a longer one as LongReference keeps it in kept.
PEK_HOT std::string_view firstReference(Lexer& in, std::string& kept)
{
    std::string_view piece = in.wordStart();
    if (in.wordEnded()) [[likely]]
        return piece;
    return longFirstReference(in, piece, kept);
}

// The usual first reference, read in place: some white space, then "a", "a/b", "a/b/c" or "a//c"
// of unsigned integers of up to seven digits, and white space after it: a whole word that
// detectForm would read the same way. False leaves anything else to detectForm.
PEK_HOT bool detectInPlace(Lexer& in, Form& form, Reference& r)
{
    const char* p = in.window(64);  // room for 17 spaces, three integers and their slashes
    if (!p || !skipSpaceInPlace(p))
        return false;
    Reference next;
    if (!integerInPlace(p, next.v))
        return false;
    Form found = Form::Vertex;
    if (*p == '/') {
        if (p[1] == '/') {
            p += 2;
            if (!integerInPlace(p, next.n))
                return false;
            found = Form::VertexNormal;
        } else {
            ++p;
            if (!integerInPlace(p, next.t))
                return false;
            found = Form::VertexTexture;
            if (*p == '/') {
                ++p;
                if (!integerInPlace(p, next.n))
                    return false;
                found = Form::VertexTextureNormal;
            }
        }
    }
    if (!isSpace(*p))
        return false;
    in.advance(p);
    form = found;
    r = next;
    return true;
}

// The references of a line (l) or points (p) statement, handed to each(reference) as they are
// read, up to the first that cannot be read. The first decides the form as a face's does ("//"
// after its vertex, else as many of its indices as it has), but is read like the others, so that
// a statement without references leaves the next one's keyword unread. Line ends end nothing, as
// in a face.
template <class Each>
void readPolyline(Lexer& lexer, Each&& each)
{
    Reference r;
    if (!lexer.integer(r.v))
        return;
    Form form = Form::Vertex;
    if (lexer.accept('/')) {
        if (lexer.accept('/')) {
            form = Form::VertexNormal;
            lexer.integer(r.n);
        } else if (lexer.integer(r.t)) {
            form = Form::VertexTexture;
            if (lexer.accept('/') && lexer.integer(r.n))
                form = Form::VertexTextureNormal;
        }
    }
    each(r, form);
    withForm(form, [&]<Form f>() {
        while (readReference<f>(lexer, r) > 0)
            each(r, f);
    });
}

// Negative indices count back from the next free slot; the sum wraps like any GLuint.
inline GLuint resolve(int32_t value, GLuint next)
{
    return value < 0 ? next + static_cast<GLuint>(value) : static_cast<GLuint>(value);
}

}  // namespace pek
