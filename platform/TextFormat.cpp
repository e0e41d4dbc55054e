/*
 * Formats and parses numbers with one C locale object shared by the process, leaving the process's
 * own locale alone. Formatting switches the calling thread to it through CLocaleScope, while the
 * strtod-like parsers hand it to strtod_l or strtof_l. ReadNumber and ReadWholeNumber need no
 * locale: DecimalDigits checks the shape of the text, then from_chars converts it and the range is
 * judged. Both parsing routes write *out only on success.
 */
#include "platform/TextFormat.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace ostrel::platform {

namespace {

// The C locale, held by us: the process's own locale is the user's.
locale_t CLocale() {
    // Made once, on first use, and kept for the whole run; newlocale returns null on failure, so
    // the users of it test for that.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Formats in the C locale on this thread for as long as it lives; other
// threads keep theirs.
class CLocaleScope {
public:
    // Without a C locale previous_ stays null, and both constructor and destructor leave the
    // thread's locale as it is.
    CLocaleScope() : previous_(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

template <class T, class Parse>
bool ParseWhole(std::string_view text, T* out, Parse parse) {
    // strtod would skip leading white space; a number here is the whole text.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) || !CLocale()) return false;
    // A string_view need not end in a null character, which strtod_l and strtof_l rely on.
    const std::string terminated(text);
    char* end = nullptr;
    const T value = parse(terminated.c_str(), &end, CLocale());
    // The parse must reach the full length: "1.5x" stops at 3 of 4, and a null character inside
    // the text stops it early too.
    if (end != terminated.c_str() + terminated.size()) return false;
    *out = value;
    return true;
}

// The number in `text` without the blanks around it and without a leading
// '+' (from_chars takes none), or empty when it is not written as
// [+|-]digits[.digits][e[+|-]digits] (the fraction and exponent only when
// `fraction`). from_chars alone would take "inf", "nan" and a bare "-".
std::string_view DecimalDigits(std::string_view text, bool fraction) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // number keeps a '-' for from_chars while text moves past either sign: "-5" leaves number "-5"
    // and text "5". Only one sign is taken, so "+-5" finds no digit and is refused.
    std::string_view number = text;
    if (!text.empty() && text.front() == '+') number.remove_prefix(1), text.remove_prefix(1);
    else if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t at = 0, mantissa = 0;
    while (at < text.size() && digit(text[at])) ++at, ++mantissa;
    if (fraction && at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && digit(text[at])) ++at, ++mantissa;
    }
    // Digits on both sides of the point count together: ".5" and "5." pass, "." does not.
    if (mantissa == 0) return {};
    if (fraction && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const size_t start = at;
        while (at < text.size() && digit(text[at])) ++at;
        if (at == start) return {};
    }
    return at == text.size() ? number : std::string_view();
}

}  // namespace

std::string FormatTextV(const char* format, va_list args) {
    CLocaleScope c;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    std::string text(size > 0 ? size : 0, '\0');
    // size leaves out the terminator; the + 1 lets it land on the string's own final null.
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

int PrintText(std::FILE* to, const char* format, ...) {
    CLocaleScope c;
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(to, format, args);
    va_end(args);
    return written;
}

std::string CountOf(long long count, std::string_view one, std::string_view many) {
    return FormatText("%lld ", count) + std::string(count == 1 ? one : many);
}

std::string SystemReason(int err) {
    return CLocale() ? strerror_l(err, CLocale()) : std::strerror(err);
}

bool ParseNumberAsStrtod(std::string_view text, double* out) { return ParseWhole(text, out, strtod_l); }

bool ParseNumberAsStrtod(std::string_view text, float* out) { return ParseWhole(text, out, strtof_l); }

NumberRead ReadNumber(std::string_view text, double* out) {
    const std::string_view digits = DecimalDigits(text, true);
    if (digits.empty()) return NumberRead::kNotANumber;
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (end != digits.data() + digits.size()) return NumberRead::kNotANumber;
    // from_chars reports too large and too small alike, as for "1e400" and "1e-400", so neither
    // turns into infinity or zero.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && !std::isfinite(value)))
        return NumberRead::kOutOfRange;
    if (ec != std::errc()) return NumberRead::kNotANumber;
    *out = value;
    return NumberRead::kNumber;
}

NumberRead ReadWholeNumber(std::string_view text, long long low, long long high, long long* out) {
    const std::string_view digits = DecimalDigits(text, false);
    if (digits.empty()) return NumberRead::kNotANumber;
    long long value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (end != digits.data() + digits.size()) return NumberRead::kNotANumber;
    // Beyond long long itself; the caller's bounds are tested once the value fits, so "300" for 1
    // to 255 passes here and is refused below.
    if (ec == std::errc::result_out_of_range) return NumberRead::kOutOfRange;
    if (ec != std::errc()) return NumberRead::kNotANumber;
    if (value < low || value > high) return NumberRead::kOutOfRange;
    *out = value;
    return NumberRead::kNumber;
}

}  // namespace ostrel::platform
