#pragma once
// Numbers as text, the same in every locale: printf-style formatting into a
// std::string or a stream, and parsing, always with the C locale's '.' as
// the decimal point. Qt adopts the user's locale at start-up (a German
// user's "1,5"), so nothing that writes a report, a title, a file name or a
// file, or reads a file, may use the process's locale for numbers.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace ostrel::platform {

// printf-style formatting ("%7.1f", "%i", ...) in the C locale.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// fprintf in the C locale, for files and for the output of our tools that
// another program reads; returns what fprintf returns.
int PrintText(std::FILE* to, const char* format, ...) __attribute__((format(printf, 2, 3)));

// strerror's reason for an errno value, in the same words whatever the
// user's language, as the rest of the program's messages.
std::string SystemReason(int err);

// The whole of `text` read as one number the way strtod reads it in the C
// locale ("1.5", "-2e-3", "+0.25", "inf"); false, with *out unchanged, when
// anything but a number stands there ("1,5", "1.5x", " 1.5", ""). As with strtod, a
// value beyond the type's range reads as infinity and "nan" as a NaN; the
// caller refuses them where they make no sense.
bool ParseNumber(std::string_view text, double* out);
bool ParseNumber(std::string_view text, float* out);

}  // namespace ostrel::platform
