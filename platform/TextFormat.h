#pragma once
// printf-style formatting into a std::string, of any length: the one way the
// modules build their report and information texts.
#include <string>

namespace ostrel::platform {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ostrel::platform
