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

// A count with its noun, one or many: "1 byte", "19 bytes", "0 bytes".
std::string CountOf(long long count, std::string_view one, std::string_view many);

// strerror's reason for an errno value, in the same words whatever the
// user's language, as the rest of the program's messages.
std::string SystemReason(int err);

// A number as a user writes it for a program: a size, a count or a rate on
// a command line or in a settings or rates file. Blanks (spaces and tabs)
// may surround it; then an optional '+' or '-', decimal digits and, for
// ReadNumber only, a fraction after a '.' and an exponent ("64000", "+1",
// " 0.5 ", "-2e-3", ".5"). Never "inf", "nan", hexadecimal, "1,5" or an
// empty text; a value beyond a double, one too small for one to hold but
// zero ("1e-400"), or a whole number beyond its range is kOutOfRange rather
// than some other value. *out is set only for kNumber.
enum class NumberRead { kNumber, kNotANumber, kOutOfRange };
NumberRead ReadNumber(std::string_view text, double* out);
NumberRead ReadWholeNumber(std::string_view text, long long low, long long high, long long* out);

// The whole of `text` read the way strtod reads it in the C locale ("1.5",
// "-2e-3", "+0.25", "inf", "0x1p3"), for the readers of the tables and pages
// that take what scanf takes; false, with *out unchanged, when anything but
// a number stands there ("1,5", "1.5x", " 1.5", ""). As with strtod, a value
// beyond the type's range reads as infinity and "nan" as a NaN; the caller
// refuses them where they make no sense. Programs use ReadNumber.
bool ParseNumberAsStrtod(std::string_view text, double* out);
bool ParseNumberAsStrtod(std::string_view text, float* out);

}  // namespace ostrel::platform
