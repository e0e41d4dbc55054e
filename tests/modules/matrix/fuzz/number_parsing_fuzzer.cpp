// libFuzzer target: any bytes as a page's text for the three number
// readers. A text of the readers' form whose value the type holds gives
// that value (checked against from_chars / strtod); every other text gives
// the fallback. Nothing else may come back, and no overflow may happen.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "modules/analysis/matrix/NumberParsing.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "-"? digits ("." digits)? with `point` allowing the point.
bool HasReaderForm(const std::string& t, bool point) {
    if (t.empty()) return false;
    size_t at = t[0] == '-' ? 1 : 0;
    while (at < t.size() && IsDigit(t[at])) ++at;
    if (point && at < t.size() && t[at] == '.') {
        ++at;
        while (at < t.size() && IsDigit(t[at])) ++at;
    }
    return at == t.size();
}

void CheckInt(const std::string& t) {
    constexpr int kFallback = 0x5A5A5A5A;
    const int got = ParseInt(t, kFallback);
    if (!HasReaderForm(t, false)) {
        if (got != kFallback) std::abort();
        return;
    }
    if (t == "-") {
        if (got != 0) std::abort();
        return;
    }
    int expected = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), expected);
    if (error == std::errc::result_out_of_range) {
        if (got != kFallback) std::abort();
    } else if (error != std::errc() || end != t.data() + t.size() || got != expected) {
        std::abort();
    }
}

template <typename Real>
void CheckReal(const std::string& t, Real (*parse)(std::string_view, Real)) {
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    const Real got = parse(t, nan);
    if (!HasReaderForm(t, true)) {
        if (!std::isnan(got)) std::abort();
        return;
    }
    if (std::isnan(got)) {
        // Refused only when the integer digits leave the type's range.
        const double whole = std::strtod(t.c_str(), nullptr);
        if (std::fabs(whole) < static_cast<double>(std::numeric_limits<Real>::max()) * 0.99) std::abort();
        return;
    }
    if (std::isinf(got)) std::abort();
    // Digit by digit accumulation, not correctly rounded: close to strtod.
    const bool anyDigit = t.find_first_of("0123456789") != std::string::npos;
    const double reference = anyDigit ? std::strtod(t.c_str(), nullptr) : 0.0;
    const double tolerance = std::fabs(reference) * (sizeof(Real) == 4 ? 1e-4 : 1e-12) + 1e-30;
    if (std::fabs(static_cast<double>(got) - reference) > tolerance) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckInt(text);
    CheckReal<float>(text, ParseFloat);
    CheckReal<double>(text, ParseDouble);
    return 0;
}
