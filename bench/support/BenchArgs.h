#pragma once
// Numbers on the drivers' command lines, read strictly: the whole argument
// is the number, within its range, or it is refused with a message. "abc",
// "5x", "" and "-5" are never read as some other value (atoi's 0, taken as
// the smallest count; a negative size taken as 16 EiB). Independent of the
// process's locale.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::bench {

// The whole text as a decimal whole number within [low, high].
inline std::optional<long long> WholeNumber(std::string_view text, long long low, long long high) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// The whole text as a finite decimal number within [low, high].
inline std::optional<double> RealNumber(std::string_view text, double low, double high) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < low || value > high)
        return std::nullopt;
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
