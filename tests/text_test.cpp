// The lexer's float parser: correct rounding against strtof, grammar edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pek/text.h"

namespace {

// Whether parseFloat reads text as strtof does: the same end and the same bits.
testing::AssertionResult readsLikeStrtof(const std::string& text)
{
    float got = -1;
    const char* end = pek::parseFloat(text.c_str(), text.c_str() + text.size(), got);
    char* strtofEnd;
    float expected = std::strtof(text.c_str(), &strtofEnd);
    if (end != strtofEnd)
        return testing::AssertionFailure() << text << ": read " << end - text.c_str() << " bytes, strtof "
                                           << strtofEnd - text.c_str();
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
        if (exponent != 0 || rng() % 2)
            s.append("e").append(std::to_string(exponent));  // "e" + ... draws a false -Wrestrict from GCC 12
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
    "-235.313995", "235.31399536132813", "0.101754122", "16777217.0", "16777217.000000001", "16777216.999999999",
    "99999.999", "1234567890123456789", "9999999999999999999", "0000000000000000001", "-0.000000000000000000",
    "3.40282347e38", "3.40282356e38", "3.40282357e38", "3.40282356779733661e38", "3.40282356779733662e38",
    "-3.40282357e38", "340282356779733661e20", "123456789e30", "123456789e31",
    "1.17549435e-38", "1.17549428e-38", "1.17549421e-38", "1.40129846e-45", "-1.40129846e-45",
    "7.00649232162408535e-46", "7.00649232162408536e-46", "2.10194769648722560e-45", "2.10194769648722561e-45",
    "1234567890123456789e-64", "1234567890123456789e-65", "-123456789e-99999", "123456789e99999",
    "18446744073709551615", "18446744073709551616", "1.00000005960464477", "1.00000005960464478",
    "-0.000000000e50", "-0.000000000e-50", "0000000000.0000000001e-99",
};

} // namespace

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
        {"+1.5", 4, 1.5f},     {"-0", 2, -0.0f},       {"1.", 2, 1.0f},         {".5", 2, 0.5f},
        {".", 0, 0},           {"-", 0, 0},            {"+.", 0, 0},            {"1e", 1, 1.0f},
        {"1e+", 1, 1.0f},      {"1e-2", 4, 0.01f},     {"1E2x", 3, 100.0f},     {"0x1p3", 1, 0.0f},
        {"inf", 0, 0},         {"nan", 0, 0},          {"3.4028236e38", 12, INFINITY},
        {"1e-46", 5, 0.0f},    {"1e99999999999999999999", 22, INFINITY},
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
    std::vector<std::string> texts = {
        "1234567.1234567", "-9999999.9999999", "0000000.0000001", "16777216", "16777217", "1.6777216",
        "1.6777217", "-0.0", "-0", "1234567.", "12345678", "1.12345678", "0.00000001", " -0000000.00000012",
        "1.5e3", "1.5E3", "-2E-2", "1.5E", "2.5e", "-.5", "-+1", "1.5.5", "1-2", " 0.5", "  0.5", "\t0.5", " -1",
        " -1234567.89012", " -1234567.890123", "-1234567.890123", " 123456789012345", " 1234567890123456",
        " 123456789012345.", " 12345678901234.5", " -.12345678901234", " 0.0000000000001"};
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
            char* p = buffer + 16;  // the parser reads back from the number's end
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
