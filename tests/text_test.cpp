// The lexer's float parser: correct rounding against strtof, grammar edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pek/text.h"

TEST(ParseFloat, RoundsLikeStrtof)
{
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<int> digits(1, 12), exponent(-50, 40), coin(0, 3);
    char text[64];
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
        std::snprintf(text, sizeof text, "%s", s.c_str());
        float got = -1;
        const char* end = pek::parseFloat(text, text + std::strlen(text), got);
        char* strtofEnd;
        float expected = std::strtof(text, &strtofEnd);
        ASSERT_EQ(end, strtofEnd) << text;
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << " " << got << " " << expected;
    }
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
        "1.5e3", "1.5E3", "-2E-2", "1.5E", "2.5e", "-.5", "-+1", "1.5.5", "1-2", " 0.5", "  0.5", "\t0.5", " -1"};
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
