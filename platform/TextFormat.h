#pragma once
// printf-style formatting into a std::string, for the report and summary
// texts that modules build with C formats ("%7.1f", "%i", ...).
#include <string>

namespace ostrel::platform {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ostrel::platform
