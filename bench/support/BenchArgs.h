#pragma once
// Numbers on the drivers' command lines, read as the programs read theirs
// (platform's ReadNumber): the whole argument is the number, within its
// range, or it is refused with a message. "abc", "5x", "" and "-5" are never
// read as some other value (atoi's 0, taken as the smallest count; a
// negative size taken as 16 EiB). Independent of the process's locale, as
// is the reading of numbers in a tool's output.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/TextFormat.h"

namespace ostrel::bench {

// The whole text as a decimal whole number within [low, high], read as the
// programs read their numbers (platform's ReadWholeNumber).
inline std::optional<long long> WholeNumber(std::string_view text, long long low, long long high) {
    long long value = 0;
    if (platform::ReadWholeNumber(text, low, high, &value) != platform::NumberRead::kNumber) return std::nullopt;
    return value;
}

// The whole text as a finite decimal number within [low, high] (ReadNumber).
inline std::optional<double> RealNumber(std::string_view text, double low, double high) {
    double value = 0;
    if (platform::ReadNumber(text, &value) != platform::NumberRead::kNumber || value < low || value > high)
        return std::nullopt;
    return value;
}

// The number that begins at `at` (after white space) in a tool's output,
// read with '.' whatever the locale; NaN when none stands there. `next`,
// when given, receives where the number ends.
inline double NumberAt(std::string_view text, size_t at = 0, size_t* next = nullptr) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    double value = NAN;
    const char* end = text.data() + std::min(at, text.size());
    if (at < text.size()) {
        const auto result = std::from_chars(end, text.data() + text.size(), value);
        if (result.ec != std::errc()) value = NAN;
        else end = result.ptr;
    }
    if (next) *next = static_cast<size_t>(end - text.data());
    return value;
}

// The same for a driver's argument; otherwise "PROGRAM: WHAT must be
// EXPECTED, not "TEXT"" on standard error and exit status 2.
inline long long WholeArgument(const char* program, const char* what, const char* text, long long low,
                               long long high) {
    if (const auto value = WholeNumber(text, low, high)) return *value;
    std::fprintf(stderr, "%s: %s must be a whole number from %lld to %lld, not \"%s\"\n", program, what, low, high,
                 text);
    std::exit(2);
}

inline double RealArgument(const char* program, const char* what, const char* text, double low, double high) {
    if (const auto value = RealNumber(text, low, high)) return *value;
    std::fprintf(stderr, "%s: %s must be a number from %g to %g, not \"%s\"\n", program, what, low, high, text);
    std::exit(2);
}

}  // namespace ostrel::bench
