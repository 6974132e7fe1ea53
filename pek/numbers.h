// SPDX-License-Identifier: MIT
// Private: numbers as the readers write them: character classes, the digit kernels, short
// decimals in place, the correctly rounded float parser, and the saturating integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

inline bool isDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// Parses a decimal number at the start of [first, last) by the lexer's grammar; returns the
// end of the number, or first when none stands there. The value is correctly rounded.
const char* parseFloat(const char* first, const char* last, float& out);

// The value of eight digits, one per byte as 0..9, the first in the lowest byte.
PEK_HOT uint64_t eightDigitsValue(uint64_t x)
{
    x = x * 10 + (x >> 8);
    return (((x & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
            (((x >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
           32;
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

// mantissa * 10^exponent correctly rounded from digits already scanned: through a double where
// that settles it, else by fast_float's decimal-to-binary step; false in the rare cases that
// step cannot decide, which need the text itself. Out of line, so that the short decimals' path
// stays small enough to be inlined.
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
inline constexpr uint64_t lastBytes[] = {0,
                                         0xFF00000000000000u,
                                         0xFFFF000000000000u,
                                         0xFFFFFF0000000000u,
                                         0xFFFFFFFF00000000u,
                                         0xFFFFFFFFFF000000u,
                                         0xFFFFFFFFFFFF0000u,
                                         0xFFFFFFFFFFFFFF00u,
                                         0xFFFFFFFFFFFFFFFFu};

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
const char* longDecimalSse2(const char* p, unsigned end, unsigned n, unsigned k, bool point, bool negative, float& out);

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

// The digits of a number too long for the buffer, kept as a decimal that rounds alike: its first
// keptDigits significant digits, a 1 after them when a digit left out was not 0, and the power
// of ten that scales them. Every float, and every point halfway between two, has at most 113
// significant digits (fast_float keeps 114), so the number and the kept decimal lie on the same
// side of each and round to the same float; 800 leave a wide margin.
class LongDecimal {
public:
    // The digits [p, q) of the integer part or of the fraction.
    void add(const char* p, const char* q, bool fraction)
    {
        for (; p < q && kept_ < keptDigits; ++p) {
            if (kept_ || *p != '0')  // leading zeros are no significant digits
                digits_[kept_++] = *p;
            exponent_ -= fraction;
        }
        if (!fraction)
            exponent_ += q - p;
        char nonzero = 0;
        for (; p < q; ++p)
            nonzero |= static_cast<char>(*p ^ '0');
        dropped_ |= nonzero != 0;
    }
    void scale(int64_t exponent) { exponent_ += exponent; }

    float value() const;

private:
    static constexpr size_t keptDigits = 800;
    char digits_[keptDigits];
    size_t kept_ = 0;
    bool dropped_ = false;
    int64_t exponent_ = 0;  // the number is digits_ * 10^exponent_
};

}  // namespace pek
