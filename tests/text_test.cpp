// SPDX-License-Identifier: MIT
// The lexer's float parser (correct rounding against strtof, grammar edges), long numbers read in
// pieces, and the search for white space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pek/faces.h"
#include "pek/lexer.h"
#include "pek/numbers.h"

namespace {

// Whether parseFloat reads text as strtof does: the same end and the same bits.
testing::AssertionResult readsLikeStrtof(const std::string& text)
{
    float got = -1;
    const char* end = pek::parseFloat(text.c_str(), text.c_str() + text.size(), got);
    char* strtofEnd;
    float expected = std::strtof(text.c_str(), &strtofEnd);
    if (end != strtofEnd)
        return testing::AssertionFailure()
               << text << ": read " << end - text.c_str() << " bytes, strtof " << strtofEnd - text.c_str();
    if (std::memcmp(&got, &expected, sizeof got) != 0)
        return testing::AssertionFailure() << text << ": " << got << ", strtof " << expected;
    return testing::AssertionSuccess();
}

// Decimals of 9 to 19 significant digits whose first digit stands at 10^lead, with lead drawn
// from [low, high]: the point anywhere among the digits, the rest of the scale in an exponent.
std::vector<std::string> longMantissas(std::mt19937_64& rng, int count, int low, int high)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        int n = std::uniform_int_distribution<int>(9, 19)(rng);
        int whole = std::uniform_int_distribution<int>(0, n)(rng);
        int lead = std::uniform_int_distribution<int>(low, high)(rng);
        std::string s = rng() % 2 ? "-" : "";
        for (int k = 0; k < n; ++k) {
            if (k == whole)
                s += '.';
            s += static_cast<char>((k == 0 ? '1' : '0') + rng() % (k == 0 ? 9 : 10));
        }
        int exponent = lead - (whole - 1);
        if (exponent != 0 || rng() % 2) {
            s += 'e';  // not "e" + to_string(), which GCC 12 at -O3 takes for an overlapping copy
            s += std::to_string(exponent);
        }
        texts.push_back(s);
    }
    return texts;
}

// Decimals halfway between two neighbouring floats, written exactly in at most 19 digits, and
// the decimals one unit of their last digit below and above.
std::vector<std::string> halfwayDecimals(std::mt19937_64& rng, int count)
{
    std::vector<std::string> texts;
    while (static_cast<int>(texts.size()) < count) {
        int scale = std::uniform_int_distribution<int>(8, 62)(rng);
        float f = std::ldexp(1.0f + static_cast<float>(rng() % (1u << 23)) / (1u << 23), scale);
        double half = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;  // exact
        char text[96];
        std::snprintf(text, sizeof text, "%.40f", half);  // exact: half has at most 40 binary places here
        std::string s = text;
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
        size_t digits = s.size() - (s.find('.') != std::string::npos);
        if (digits > 19)
            continue;
        texts.push_back(s);
        for (int step : {-1, 1}) {
            std::string t = s;
            char& last = t.back();
            if ((step < 0 && last > '0') || (step > 0 && last < '9')) {
                last = static_cast<char>(last + step);
                texts.push_back(t);
            }
        }
    }
    return texts;
}

// Long mantissas at the edges of the float range and of rounding, and zeros beyond it.
const char* const longMantissaEdges[] = {
    // halfway between two floats, and exact in a double
    "33554434",
    "134217736",
    "-134217736.0",
    "1073741888.000",
    "1073741889",
    "4294967424",
    "4294967552.5",
    "0.000000000134217736e18",
    // not halfway, but nearest in a double to a halfway point: the double's float is not theirs
    "2749544946709648e-19",
    "0.07723983749747276",
    "1992500642700179e-21",
    "76.80003738403320",
    "0.003110899939201772",
    "0.7841593921184540",
    "86.14494705200195",
    "0.8935996592044830",
    "0.8063984811306",
    "0.04641711153090",
    "0.08427769318223",
    "0.8898945748806",
    "-235.313995",
    "235.31399536132813",
    "0.101754122",
    "16777217.0",
    "16777217.000000001",
    "16777216.999999999",
    "99999.999",
    "1234567890123456789",
    "9999999999999999999",
    "0000000000000000001",
    "-0.000000000000000000",
    "3.40282347e38",
    "3.40282356e38",
    "3.40282357e38",
    "3.40282356779733661e38",
    "3.40282356779733662e38",
    "-3.40282357e38",
    "340282356779733661e20",
    "123456789e30",
    "123456789e31",
    "1.17549435e-38",
    "1.17549428e-38",
    "1.17549421e-38",
    "1.40129846e-45",
    "-1.40129846e-45",
    "7.00649232162408535e-46",
    "7.00649232162408536e-46",
    "2.10194769648722560e-45",
    "2.10194769648722561e-45",
    "1234567890123456789e-64",
    "1234567890123456789e-65",
    "-123456789e-99999",
    "123456789e99999",
    "18446744073709551615",
    "18446744073709551616",
    "1.00000005960464477",
    "1.00000005960464478",
    "-0.000000000e50",
    "-0.000000000e-50",
    "0000000000.0000000001e-99",
};

}  // namespace

TEST(ParseFloat, RoundsLikeStrtof)
{
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<int> digits(1, 12), exponent(-50, 40), coin(0, 3);
    for (int i = 0; i < 200000; ++i) {
        std::string s = coin(rng) == 0 ? "-" : "";
        int n = digits(rng);
        int point = std::uniform_int_distribution<int>(0, n)(rng);
        for (int k = 0; k < n; ++k) {
            if (k == point && coin(rng))
                s += '.';
            s += static_cast<char>('0' + rng() % 10);
        }
        if (coin(rng) == 0)
            s.append("e").append(std::to_string(exponent(rng)));
        ASSERT_TRUE(readsLikeStrtof(s));
    }
}

TEST(ParseFloat, LongMantissasRoundLikeStrtof)
{
    // the mantissas past the exact step: converted from the scanned digits up to 19 of them,
    // from the text beyond
    for (const char* text : longMantissaEdges)
        EXPECT_TRUE(readsLikeStrtof(text));
    std::mt19937_64 rng(9);
    const struct {
        const char* name;
        int low, high;  // the first digit's power of ten
    } ranges[] = {{"coordinates", -3, 3}, {"overflow", 35, 39}, {"subnormals", -46, -36}, {"any", -60, 50}};
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.name);
        for (const std::string& text : longMantissas(rng, 50000, range.low, range.high))
            ASSERT_TRUE(readsLikeStrtof(text));
    }
    for (const std::string& text : halfwayDecimals(rng, 50000))
        ASSERT_TRUE(readsLikeStrtof(text));
}

TEST(ParseFloat, Grammar)
{
    const struct {
        const char* text;
        size_t length;  // consumed; 0 means no number
        float value;
    } cases[] = {
        {"+1.5", 4, 1.5f},
        {"-0", 2, -0.0f},
        {"1.", 2, 1.0f},
        {".5", 2, 0.5f},
        {".", 0, 0},
        {"-", 0, 0},
        {"+.", 0, 0},
        {"1e", 1, 1.0f},
        {"1e+", 1, 1.0f},
        {"1e-2", 4, 0.01f},
        {"1E2x", 3, 100.0f},
        {"0x1p3", 1, 0.0f},
        {"inf", 0, 0},
        {"nan", 0, 0},
        {"3.4028236e38", 12, INFINITY},
        {"1e-46", 5, 0.0f},
        {"1e99999999999999999999", 22, INFINITY},
        {"0.00000000000000000000000000000000000000000000001", 49, 0.0f},
        {"1.00000005960464477539062500000000001", 37, 1.0000001f},
    };
    for (const auto& c : cases) {
        float v = 12345;
        const char* end = pek::parseFloat(c.text, c.text + std::strlen(c.text), v);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.length) << c.text;
        if (c.length) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
        }
    }
}

TEST(ShortDecimal, ReadsWhatParseFloatReads)
{
    // the in-place parser takes the short decimals it can, and of those it must read exactly the
    // text and the value that the general parser reads
    std::vector<std::string> texts = {"1234567.1234567",
                                      "-9999999.9999999",
                                      "0000000.0000001",
                                      "16777216",
                                      "16777217",
                                      "1.6777216",
                                      "1.6777217",
                                      "-0.0",
                                      "-0",
                                      "1234567.",
                                      "12345678",
                                      "1.12345678",
                                      "0.00000001",
                                      " -0000000.00000012",
                                      "1.5e3",
                                      "1.5E3",
                                      "-2E-2",
                                      "1.5E",
                                      "2.5e",
                                      "-.5",
                                      "-+1",
                                      "1.5.5",
                                      "1-2",
                                      " 0.5",
                                      "  0.5",
                                      "\t0.5",
                                      " -1",
                                      " -1234567.89012",
                                      " -1234567.890123",
                                      "-1234567.890123",
                                      " 123456789012345",
                                      " 1234567890123456",
                                      " 123456789012345.",
                                      " 12345678901234.5",
                                      " -.12345678901234",
                                      " 0.0000000000001"};
    texts.insert(texts.end(), std::begin(longMantissaEdges), std::end(longMantissaEdges));
    std::mt19937_64 rng64(3);
    for (const std::string& text : halfwayDecimals(rng64, 20000))
        texts.push_back(" " + text);
    std::mt19937 rng(17);
    const char* tails[] = {"", " ", "\n", "e5", "E-1", "e", ".", "x", "/", "5"};
    for (int i = 0; i < 200000; ++i) {
        std::string s = rng() % 2 ? " " : "";
        s += rng() % 3 ? "" : "-";
        for (int n = static_cast<int>(rng() % 10); n > 0; --n)
            s += static_cast<char>('0' + rng() % 10);
        if (rng() % 4) {
            s += '.';
            for (int n = static_cast<int>(rng() % 10); n > 0; --n)
                s += static_cast<char>('0' + rng() % 10);
        }
        texts.push_back(s + tails[rng() % 10]);
    }
    struct Variant {
        const char* name;
        const char* (*read)(const char*, float&);
    } variants[] = {
#if PEK_SSE2
        {"SSE2", pek::shortDecimalSse2},
#endif
        {"scalar", pek::shortDecimalScalar},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        size_t taken = 0;
        for (const std::string& text : texts) {
            char buffer[80];
            std::memset(buffer, ' ', sizeof buffer);  // what follows a number at the end of a line
            char* p = buffer + 16;                    // the parser reads back from the number's end
            std::memcpy(p, text.data(), text.size());
            float quick = -1, general = -1;
            const char* end = variant.read(p, quick);
            if (!end)
                continue;
            ++taken;
            ASSERT_EQ(end, pek::parseFloat(p + (p[0] == ' '), buffer + sizeof buffer, general)) << text;
            ASSERT_EQ(std::memcmp(&quick, &general, sizeof quick), 0) << text;
        }
        EXPECT_GT(taken, texts.size() / 4);
    }
}

TEST(FindSpace, FindsWhatAByteLoopFinds)
{
    struct Variant {
        const char* name;
        const char* (*find)(const char*, const char*);
    } variants[] = {
#if PEK_SSE2
        {"SSE2", pek::findSpaceSse2},
#endif
        {"scalar", pek::findSpaceScalar},
    };
    // the bytes on either side of each kind of white space, and high bytes that signed
    // comparisons would take for small ones
    const char others[] = {'\x08', '\x0e', '\x1f', '!', 'a', '0', '\0', '\x7f', '\x80', '\x89', '\xa0', '\xff'};
    const char spaces[] = " \t\n\v\f\r";
    std::mt19937 rng(23);
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        for (int round = 0; round < 3000; ++round) {
            std::vector<char> bytes(1 + rng() % 100);
            unsigned density = 1 + rng() % 64;  // one byte in so many is white space
            for (char& c : bytes)
                c = rng() % density == 0 ? spaces[rng() % 6] : others[rng() % sizeof others];
            size_t first = rng() % bytes.size(), last = first + rng() % (bytes.size() - first + 1);
            const char* p = bytes.data() + first;
            const char* end = bytes.data() + last;
            const char* expected = std::find_if(p, end, [](char c) { return std::strchr(" \t\n\v\f\r", c) && c; });
            ASSERT_EQ(variant.find(p, end), expected) << round;
        }
    }
}

namespace {

// The digits of n random significant digits, the first not 0.
std::string randomDigits(std::mt19937_64& rng, size_t n)
{
    std::string digits;
    for (size_t i = 0; i < n; ++i)
        digits += static_cast<char>((i == 0 ? '1' : '0') + rng() % (i == 0 ? 9 : 10));
    return digits;
}

// The exact decimal of a double, as printf writes it: every binary fraction has one.
std::string exactDecimal(double value)
{
    std::vector<char> text(1200);
    std::snprintf(text.data(), text.size(), "%.1100f", value);
    std::string s = text.data();
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// Numbers of thousands of digits of every shape, which the lexer reads in pieces once they pass
// its buffer; and what may follow them.
std::vector<std::string> longNumbers()
{
    const std::string zeros(3000, '0'), nines(3000, '9');
    std::mt19937_64 rng(31);
    std::vector<std::string> texts = {
        "1" + zeros,  // far past the float range
        "1" + zeros + "e-3000",
        "-1" + zeros + ".5e-2990",  // back into it by the exponent
        randomDigits(rng, 3000) + "e-2990",
        randomDigits(rng, 2500) + "." + randomDigits(rng, 500) + "e-2499",
        "0." + randomDigits(rng, 3000),
        "." + randomDigits(rng, 3000),
        "-." + zeros + randomDigits(rng, 50) + "e3010",
        "0." + zeros + "1",
        "0." + zeros + "1e3001",
        zeros + "12.5",
        zeros + "." + zeros + "7e3001",
        "+" + zeros,
        "-" + zeros,
        "-" + zeros + "." + zeros,
        "-0." + zeros + "e9",
        zeros + "e-5",
        "1e" + zeros + "38",
        "1e+" + zeros + "38",
        "1e-" + zeros + "45",
        "1e-" + zeros + "46",
        "1.5e" + zeros + "1",
        "1e" + nines,
        "1e-" + nines,
        "-1e" + nines,
        "0e" + nines,
        "1e" + zeros + "99999999999999999999",
        "1e-" + zeros + "1000000",
        "0." + zeros + "e" + nines,
        // past the digits kept: a long run of leading zeros then a number shifted back by a large
        // exponent, which must be read whole and not saturate
        "0." + std::string(1000000, '0') + "1e1000004",
        std::string(100000, '0') + "4e-1",
        // the first digits of the float range's edges, then thousands more
        "3.4028235677973366" + zeros + "1",
        "3.40282356779733661637539395458142568448" + zeros,
        "3.40282356779733661637539395458142568447" + nines,
        "1.4012984643248170" + nines + "e-45",
        "7.006492321624085354618647916449580656401" + zeros + "e-46",
        "7.006492321624085354618647916449580656401" + zeros + "1e-46",
        // the grammar at a long number's end
        randomDigits(rng, 2000) + "e",
        randomDigits(rng, 2000) + "e+",
        randomDigits(rng, 2000) + "E-x",
        randomDigits(rng, 2000) + ".e5",
        randomDigits(rng, 2000) + "..5",
        randomDigits(rng, 2000) + "e+-1",
        "1" + zeros + "e-2999" + "e5",
        "-" + randomDigits(rng, 2000) + "/",
    };
    // halfway between two floats, exactly, and beyond by one in the last of thousands of digits
    // on either side: only the digits past the kept ones decide those
    for (int i = 0; i < 200; ++i) {
        int scale = std::uniform_int_distribution<int>(-149, 127)(rng);
        float f = std::ldexp(1.0f + static_cast<float>(rng() % (1u << 23)) / (1u << 23), scale);
        if (scale < -126)
            f = std::ldexp(static_cast<float>(1 + rng() % (1u << 22)), -149);                           // a subnormal
        double half = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;  // exact
        std::string exact = exactDecimal(half);
        if (exact.find('.') == std::string::npos)
            exact += ".";
        texts.push_back(exact);
        texts.push_back(exact + zeros);
        texts.push_back(exact + zeros + "1");
        std::string below = exact;
        size_t last = below.find_last_of("123456789");
        below[last] = static_cast<char>(below[last] - 1);
        texts.push_back(below + nines);
    }
    for (int i = 0; i < 100; ++i) {
        std::string digits = randomDigits(rng, 100 + rng() % 2000);
        digits.insert(digits.begin() + static_cast<ptrdiff_t>(rng() % digits.size()), '.');
        int exponent = std::uniform_int_distribution<int>(-2100, 100)(rng);
        texts.push_back((rng() % 2 ? "-" : "") + digits + "e" + std::to_string(exponent));
    }
    return texts;
}

}  // namespace

TEST(LongNumber, ReadsWhatParseFloatReadsWhole)
{
    // the text whole in memory is read in place by parseFloat; through a stream with a buffer of
    // any size, a number that passes the buffer is read in pieces, and must read the same value
    // and end at the same byte; strtof (which reads any length) agrees with both
    for (const std::string& number : longNumbers()) {
        const std::string text = number + " 7\n";
        float whole = -1;
        const char* end = pek::parseFloat(text.data(), text.data() + text.size(), whole);
        ASSERT_NE(end, text.data()) << number.substr(0, 80);
        float libc = std::strtof(text.c_str(), nullptr);
        ASSERT_EQ(std::memcmp(&whole, &libc, sizeof whole), 0) << number.substr(0, 80) << ": " << whole << ", " << libc;
        for (size_t buffer : {1, 2, 3, 7, 64, 65, 100, 4096}) {
            SCOPED_TRACE(number.substr(0, 80) + " through " + std::to_string(buffer));
            pek::Lexer lexer(fmemopen(const_cast<char*>(text.data()), text.size(), "r"), buffer);
            lexer.start();
            float read = -1, next = -1;
            ASSERT_TRUE(lexer.number(read, false));
            ASSERT_EQ(std::memcmp(&read, &whole, sizeof read), 0) << read << ", parseFloat " << whole;
            ASSERT_EQ(lexer.offset(), static_cast<uint64_t>(end - text.data()));
            // the "e" left unread is no number; after it the next number reads as ever
            if (text[lexer.offset()] == ' ') {
                ASSERT_TRUE(lexer.number(next, false));
                EXPECT_EQ(next, 7.0f);
            }
        }
    }
}
