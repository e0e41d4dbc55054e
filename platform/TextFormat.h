#pragma once
// printf-style formatting into a string, as the framework's strings offer
// it: the reports, summaries and titles of the modules are built with it.
#include <string>

namespace ostrel::platform {

// The formatted text, of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ostrel::platform
