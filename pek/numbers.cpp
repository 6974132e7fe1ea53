// SPDX-License-Identifier: MIT
// The correctly rounded float parser, and the decimal-to-binary steps of the numbers read in place.
#include "numbers.h"

#include <algorithm>
#include <charconv>

#include <fast_float/fast_float.h>

namespace pek {

namespace {

// Powers of ten that a double holds exactly.
constexpr double exactDoublePowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// mantissa * 10^exponent through a double, for a mantissa below 2^53 and an exponent of -22 to
// 22, where both operands are exact: the one IEEE operation gives the double nearest the number,
// and the float nearest that double is the float nearest the number unless the double lies on
// the halfway point between two floats, which only the digits can settle (then false). The
// result stays within the floats' normal range (1e-22 to 9e37, or 0), so a halfway point is
// the double whose 29 bits below a float's are 1 followed by zeros.
bool nearestThroughDouble(uint64_t mantissa, int exponent, float& out)
{
    double value = static_cast<double>(static_cast<int64_t>(mantissa));
    if (exponent < 0)
        value /= exactDoublePowersOfTen[-exponent];
    else
        value *= exactDoublePowersOfTen[exponent];
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits & 0x1FFFFFFFu) == 0x10000000u)
        return false;
    out = static_cast<float>(value);
    return true;
}

}  // namespace

bool decimalToFloat(uint64_t mantissa, int64_t exponent, float& out)
{
    if (mantissa < (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22 &&
        nearestThroughDouble(mantissa, static_cast<int>(exponent), out))
        return true;
    using Format = fast_float::binary_format<float>;
    fast_float::adjusted_mantissa am = fast_float::compute_float<Format>(exponent, mantissa);
    if (am.power2 < 0)
        return false;
    fast_float::to_float(false, am, out);
    return true;
}

#if PEK_SSE2
const char* longDecimalSse2(const char* p, unsigned end, unsigned n, unsigned k, bool point, bool negative, float& out)
{
    if (end >= 16)  // the number reaches the end of the load and may go on past it
        return nullptr;
    // The last eight digits and the n - 8 before them; as end is at least 9, the reads reach back
    // no further than the 8 bytes before p.
    unsigned lowFraction = point ? (k < 8 ? k : 8) : 8, highFraction = point ? (k > 8 ? k - 8 : 0) : 8;
    uint64_t low = lastDigits(p + end, lowFraction), high = lastDigits(p + end - 8, highFraction) & lastBytes[n - 8];
    uint64_t mantissa = eightDigitsValue(high) * 100000000 + eightDigitsValue(low);
    // past 8 digits a mantissa seldom fits the exact division, and k may pass its powers of ten
    float value;
    if (!decimalToFloat(mantissa, -static_cast<int64_t>(k), value))
        return nullptr;
    out = negative ? -value : value;
    return p + end;
}
#endif

const char* parseFloat(const char* first, const char* last, float& out)
{
    const char* p = first;
    bool negative = p < last && *p == '-';
    p += p < last && (negative || *p == '+');
    const char* digits = p;
    uint64_t mantissa = 0;
    for (; p < last && isDigit(*p); ++p)
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    ptrdiff_t count = p - digits;
    int64_t exponent = 0;
    if (p < last && *p == '.') {
        const char* fraction = ++p;
        for (; p < last && isDigit(*p); ++p)
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        exponent = -(p - fraction);
        count += p - fraction;
    }
    if (count == 0)
        return first;
    const char* end = p;
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool expNegative = false;
        if (q < last && (*q == '+' || *q == '-')) {
            expNegative = *q == '-';
            ++q;
        }
        if (q < last && isDigit(*q)) {
            int64_t value = 0;
            for (; q < last && isDigit(*q); ++q)
                if (value < 100000)
                    value = value * 10 + (*q - '0');
            exponent += expNegative ? -value : value;
            end = q;
        }
    }
    float value;
    // Up to 19 digits the mantissa is exact: exact operands and one IEEE operation give the
    // correctly rounded float when they can, else the scanned digits are converted as they stand.
    // Longer mantissas were cut short, and only the text decides them.
    if (count <= 19 && mantissa <= (uint64_t{1} << 24) && exponent >= -10 && exponent <= 10) {
        value = static_cast<float>(mantissa);
        if (exponent < 0)
            value /= exactPowersOfTen[-exponent];
        else
            value *= exactPowersOfTen[exponent];
    } else if (count > 19 || !decimalToFloat(mantissa, exponent, value)) {
        fast_float::from_chars(digits, end, value);
    }
    out = negative ? -value : value;
    return end;
}

float LongDecimal::value() const
{
    char text[keptDigits + 2 + 24];
    size_t n = kept_;
    std::memcpy(text, digits_, n);
    int64_t exponent = exponent_;
    if (dropped_) {
        text[n++] = '1';
        --exponent;
    }
    if (n == 0)
        return 0.0f;
    // beyond 10^99999 any number of kept digits is an infinity or a zero
    exponent = std::clamp<int64_t>(exponent, -99999, 99999);
    text[n++] = 'e';
    n = static_cast<size_t>(std::to_chars(text + n, text + sizeof text, exponent).ptr - text);
    float value = 0;
    parseFloat(text, text + n, value);
    return value;
}

}  // namespace pek
