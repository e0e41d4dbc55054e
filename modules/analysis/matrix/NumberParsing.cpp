/*
 * Turns parameter text into numbers with plain digit loops, so the outcome does not depend on the
 * locale and a text that does not fit the pattern ends in the caller's fallback. ParseFloat and
 * ParseDouble share one template, while ParseInt counts in 64 bits to notice overflow.
 */
#include "modules/analysis/matrix/NumberParsing.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

template <typename Real>
Real ParseReal(std::string_view text, Real fallback) {
    if (text.empty()) return fallback;
    size_t at = 0;
    const bool negative = text[0] == '-';
    if (negative) ++at;
    Real value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) value = value * Real(10) + Real(text[at] - '0');
    if (at < text.size() && text[at] == '.') {
        ++at;
        Real place = 1;
        for (; at < text.size() && IsDigit(text[at]); ++at) {
            // For "-2.75" value goes 2, 2.7, 2.75 while place goes 1, 10, 100; the sign is applied
            // at the very end.
            place *= Real(10);
            value += Real(text[at] - '0') / place;
        }
    }
    // A second point, any other character, or digits beyond the type's range.
    if (at != text.size() || !std::isfinite(value)) return fallback;
    return negative ? -value : value;
}

}  // namespace

int ParseInt(std::string_view text, int fallback) {
    if (text.empty()) return fallback;
    size_t at = 0;
    const bool negative = text[0] == '-';
    if (negative) ++at;
    // The magnitude may reach 2^31 for the smallest int.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int>::min())
                                   : static_cast<int64_t>(std::numeric_limits<int>::max());
    int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        if (!IsDigit(text[at])) return fallback;
        // magnitude is at most 2^31 before this step, so ten times it plus 9 fits in 64 bits; the
        // check after each digit keeps that true however long the text is.
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > limit) return fallback;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

float ParseFloat(std::string_view text, float fallback) { return ParseReal<float>(text, fallback); }

double ParseDouble(std::string_view text, double fallback) { return ParseReal<double>(text, fallback); }
