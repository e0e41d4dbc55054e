#include "platform/TextFormat.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace ostrel::platform {

namespace {

// The C locale, held by us: the process's own locale is the user's.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Formats in the C locale on this thread for as long as it lives; other
// threads keep theirs.
class CLocaleScope {
public:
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
    const std::string terminated(text);
    char* end = nullptr;
    const T value = parse(terminated.c_str(), &end, CLocale());
    if (end != terminated.c_str() + terminated.size()) return false;
    *out = value;
    return true;
}

}  // namespace

std::string FormatTextV(const char* format, va_list args) {
    CLocaleScope c;
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    std::string text(size > 0 ? size : 0, '\0');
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

std::string SystemReason(int err) {
    return CLocale() ? strerror_l(err, CLocale()) : std::strerror(err);
}

bool ParseNumber(std::string_view text, double* out) { return ParseWhole(text, out, strtod_l); }

bool ParseNumber(std::string_view text, float* out) { return ParseWhole(text, out, strtof_l); }

}  // namespace ostrel::platform
