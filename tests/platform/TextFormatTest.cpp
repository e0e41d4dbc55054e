// Numbers as text in the C locale whatever the process's: these suites run
// once more under a German locale (decimal comma, see tests/CMakeLists.txt),
// where the C library's own printf and strtod would write and want "1,5".
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/TextFormat.h"

using namespace ostrel::platform;

// Both FormatText and ShowMessagef must write a point under any process locale. The FormatText
// calls run between two readings of the process's decimal separator, so a locale switched for
// formatting and not restored fails the comparison.
TEST(TextFormat, WritesNumbersWithAPointAndLeavesTheProcesssLocale) {
    // Copied into a string because localeconv returns storage that later locale calls may
    // overwrite; a kept pointer could end up compared with itself.
    const std::string pointBefore = std::localeconv()->decimal_point;
    struct Case {
        std::string text, expected;
    };
    // Width and precision work as in printf: "%7.2f" turns 0.25 into four characters and pads them
    // with three blanks, while the width 1 in "%1.4f" is less than the text and adds nothing.
    const Case cases[] = {
        {FormatText("%.1f", 1.5), "1.5"},
        {FormatText("%7.2f (bpp)", 0.25), "   0.25 (bpp)"},
        {FormatText("%1.4f", 0.0001), "0.0001"},
        {FormatText("%g and %g", 0.0, 0.5), "0 and 0.5"},
        {FormatText("%1.3g", 1.25e-5), "1.25e-05"},
        {FormatText("%.4e", 0.35355339), "3.5355e-01"},
        {FormatText("%2.3lf", 38.4567), "38.457"},
        {FormatText("%i: %s", 3, "x"), "3: x"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
    EXPECT_EQ(std::localeconv()->decimal_point, pointBefore);

    MessageRecorder messages;
    ShowMessagef("Please enter a number between %g and %g.", 0.0, 0.5);
    EXPECT_EQ(messages.Last(), "Please enter a number between 0 and 0.5.");
}

TEST(TextFormat, PrintsToAFileWithAPoint) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The result is the number of characters written: "1.634" is five, then the blank, the 7 and
    // the newline make 8.
    EXPECT_EQ(PrintText(file, "%.3f %d\n", 1.634355, 7), 8);
    // C requires a repositioning call or a flush between writing and reading one stream, and the
    // reading has to begin at the first byte.
    std::rewind(file);
    char text[32] = {};
    ASSERT_NE(std::fgets(text, sizeof text, file), nullptr);
    std::fclose(file);
    EXPECT_STREQ(text, "1.634 7\n");
}

TEST(TextFormat, SystemReasonsInTheWordsOfTheRestOfTheMessages) {
    EXPECT_EQ(SystemReason(ENOSPC), "No space left on device");
    EXPECT_EQ(SystemReason(ENOENT), "No such file or directory");
}

// The whole text must be one number: "1.5x" and "1.5.2" are refused though strtod would read their
// beginning, and " 1.5" is refused though strtod skips leading blanks. Hexadecimal and infinity
// are taken, and 1e999 overflows to infinity instead of failing.
TEST(TextFormat, TableReadersTakeWhatStrtodTakes) {
    struct Case {
        const char* text;
        bool read;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"1.634355", true, 1.634355}, {"-2e-3", true, -0.002}, {"+0.25", true, 0.25},   {"7", true, 7.0},
        {".5", true, 0.5},            {"1e999", true, inf},    {"-inf", true, -inf},    {"1,5", false, 0},
        {"1.5x", false, 0},           {"", false, 0},          {" 1.5", false, 0},      {"1.5 ", false, 0},
        {"x", false, 0},              {"1.5.2", false, 0},      {"0x10", true, 16.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case has the value 42, so finding it afterwards proves that a refused text left the
        // output untouched.
        double d = 42.0;
        float f = 42.0f;
        EXPECT_EQ(ParseNumberAsStrtod(c.text, &d), c.read);
        EXPECT_EQ(ParseNumberAsStrtod(c.text, &f), c.read);
        EXPECT_EQ(d, c.read ? c.value : 42.0);
        EXPECT_EQ(f, c.read ? static_cast<float>(c.value) : 42.0f);
    }
    float f = 0;
    EXPECT_TRUE(ParseNumberAsStrtod("1e39", &f));  // beyond a float, as strtof reads it
    EXPECT_TRUE(std::isinf(f));
    // NaN differs from itself, so it cannot sit in the table, where EXPECT_EQ compares values.
    double nan = 0;
    EXPECT_TRUE(ParseNumberAsStrtod("nan", &nan));  // the caller refuses it where it must
    EXPECT_TRUE(std::isnan(nan));
    // The explicit length 5 keeps the zero byte and the 9 in the view; a reader that stopped at
    // the zero would accept 1.5.
    EXPECT_FALSE(ParseNumberAsStrtod(std::string_view("1.5\0" "9", 5), &nan));
}

// The one rule of the programs and drivers: decimal as a user writes it,
// blanks around it and a sign allowed, nothing a size or a rate cannot be.
TEST(TextFormat, NumbersAsAUserWritesThem) {
    using R = NumberRead;
    // One text goes through both readers, and value serves both: it is the expected double and,
    // where whole is kNumber, the expected integer after a cast.
    struct Case {
        std::string text;
        R real;
        double value;  // when kNumber
        R whole;       // within [-1000, 1000]
    };
    // A point or an exponent rules out a whole number even when the value is one: "5." and "1E3"
    // pass only as reals. Twenty nines fit a double, as 1e20, but no long long, hence out of range
    // rather than malformed. The literal "1\0" "2" is split because "\02" would be a single octal
    // escape.
    const Case cases[] = {
        {"64000", R::kNumber, 64000, R::kOutOfRange},
        {"+64000", R::kNumber, 64000, R::kOutOfRange},
        {"+1", R::kNumber, 1, R::kNumber},
        {"-7", R::kNumber, -7, R::kNumber},
        {"007", R::kNumber, 7, R::kNumber},
        {" 12\t", R::kNumber, 12, R::kNumber},
        {"\t 128000.5  ", R::kNumber, 128000.5, R::kNotANumber},
        {"0.25", R::kNumber, 0.25, R::kNotANumber},
        {".5", R::kNumber, 0.5, R::kNotANumber},
        {"5.", R::kNumber, 5, R::kNotANumber},
        {"-2e-3", R::kNumber, -0.002, R::kNotANumber},
        {"1E3", R::kNumber, 1000, R::kNotANumber},
        {"1e999", R::kOutOfRange, 0, R::kNotANumber},
        {"1e-400", R::kOutOfRange, 0, R::kNotANumber},
        {"99999999999999999999", R::kNumber, 1e20, R::kOutOfRange},
        {"-99999999999999999999", R::kNumber, -1e20, R::kOutOfRange},
        {"inf", R::kNotANumber, 0, R::kNotANumber},
        {"-infinity", R::kNotANumber, 0, R::kNotANumber},
        {"nan", R::kNotANumber, 0, R::kNotANumber},
        {"0x10", R::kNotANumber, 0, R::kNotANumber},
        {"1,5", R::kNotANumber, 0, R::kNotANumber},
        {"1.5x", R::kNotANumber, 0, R::kNotANumber},
        {"5x", R::kNotANumber, 0, R::kNotANumber},
        {"1 000", R::kNotANumber, 0, R::kNotANumber},
        {"", R::kNotANumber, 0, R::kNotANumber},
        {"  ", R::kNotANumber, 0, R::kNotANumber},
        {"+", R::kNotANumber, 0, R::kNotANumber},
        {"-", R::kNotANumber, 0, R::kNotANumber},
        {".", R::kNotANumber, 0, R::kNotANumber},
        {"++1", R::kNotANumber, 0, R::kNotANumber},
        {"+-1", R::kNotANumber, 0, R::kNotANumber},
        {"- 1", R::kNotANumber, 0, R::kNotANumber},
        {"1e", R::kNotANumber, 0, R::kNotANumber},
        {"1e+", R::kNotANumber, 0, R::kNotANumber},
        {"e5", R::kNotANumber, 0, R::kNotANumber},
        {"1\n", R::kNotANumber, 0, R::kNotANumber},
        {std::string("1\0" "2", 3), R::kNotANumber, 0, R::kNotANumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        double d = 42;
        EXPECT_EQ(ReadNumber(c.text, &d), c.real);
        EXPECT_EQ(d, c.real == R::kNumber ? c.value : 42.0);
        long long n = 42;
        EXPECT_EQ(ReadWholeNumber(c.text, -1000, 1000, &n), c.whole);
        EXPECT_EQ(n, c.whole == R::kNumber ? static_cast<long long>(c.value) : 42);
    }
    // The range's ends are inside it, and the whole of long long is reachable.
    long long n = 0;
    EXPECT_EQ(ReadWholeNumber("3", 3, 1000, &n), NumberRead::kNumber);
    EXPECT_EQ(ReadWholeNumber("1001", 3, 1000, &n), NumberRead::kOutOfRange);
    EXPECT_EQ(ReadWholeNumber("2", 3, 1000, &n), NumberRead::kOutOfRange);
    // LLONG_MIN's magnitude is one more than LLONG_MAX, so a reader that built the positive value
    // first and then negated it would overflow.
    EXPECT_EQ(ReadWholeNumber("-9223372036854775808", LLONG_MIN, LLONG_MAX, &n), NumberRead::kNumber);
    EXPECT_EQ(n, LLONG_MIN);
    EXPECT_EQ(ReadWholeNumber("+9223372036854775808", LLONG_MIN, LLONG_MAX, &n), NumberRead::kOutOfRange);
}
