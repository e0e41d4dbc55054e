#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "modules/analysis/matrix/NumberParsing.h"

TEST(ParseInt, AcceptsOnlyAnOptionalMinusAndDigits) {
    struct Case { const char* text; int expected; };
    const Case cases[] = {
        {"-12", -12}, {"12a", 5}, {"", 5}, {"-", 0}, {"0", 0}, {"007", 7}, {"2.50", 5}, {"+2", 5},
        {" 1", 5}, {"1 ", 5}, {"1e3", 5}, {"--1", 5}, {"1-", 5},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        // Numbers an int cannot hold are not accepted.
        {"2147483648", 5}, {"-2147483649", 5}, {"99999999999", 5},
        {"99999999999999999999999999999999999999999", 5},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text, 5), c.expected) << '"' << c.text << '"';
}

TEST(ParseFloat, DigitsWithOnePointAndTheFallbackForTheRest) {
    struct Case { const char* text; float expected; };
    const Case cases[] = {
        {"2.50", 2.5f}, {"2.5.1", 1.0f}, {"+2", 1.0f}, {"-12", -12.0f}, {"12a", 1.0f}, {"", 1.0f},
        {"1.", 1.0f}, {".5", 0.5f}, {"1e3", 1.0f}, {" 1", 1.0f}, {"-0.25", -0.25f}, {"abc", 1.0f},
        {"-.5", -0.5f},
        // 40 digits is beyond the largest float: not accepted.
        {"1234567890123456789012345678901234567890", 1.0f},
        {"-1234567890123456789012345678901234567890", 1.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFloat(c.text, 1.0f), c.expected) << '"' << c.text << '"';

    const float minusZero = ParseFloat("-", 1.0f);
    EXPECT_EQ(minusZero, 0.0f);
    EXPECT_TRUE(std::signbit(minusZero)) << "a lone minus gives -0";
    // A fraction longer than the type's places adds nothing, never a NaN.
    EXPECT_FLOAT_EQ(ParseFloat("0." + std::string(60, '1'), 1.0f), 0.11111111f);
}

TEST(ParseFloat, AccumulatesInSinglePrecision) {
    // value * 10 + digit and d / 10^k in float: the same rounding steps as the
    // readers the page values were always taken with.
    float expected = 0;
    for (char c : std::string("16777217")) expected = expected * 10.0f + static_cast<float>(c - '0');
    EXPECT_EQ(ParseFloat("16777217", 0), expected);
    EXPECT_EQ(ParseFloat("0.1", 0), 1.0f / 10.0f);
}

TEST(ParseDouble, SameRulesInDoublePrecision) {
    EXPECT_EQ(ParseDouble("2.50", 1.0), 2.5);
    EXPECT_EQ(ParseDouble("2.5.1", 1.0), 1.0);
    EXPECT_EQ(ParseDouble("0.1", 1.0), 0.1);
    EXPECT_EQ(ParseDouble("16777217", 1.0), 16777217.0);
    EXPECT_EQ(ParseDouble("1234567890123456789012345678901234567890", 1.0), 1.2345678901234568e39)
        << "40 digits fit a double";
    EXPECT_EQ(ParseDouble(std::string(400, '9'), 7.0), 7.0) << "beyond the largest double";
    EXPECT_TRUE(std::signbit(ParseDouble("-", 1.0)));
}
