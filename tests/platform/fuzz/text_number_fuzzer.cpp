// libFuzzer target: any bytes as a number a user wrote. What ReadNumber and
// ReadWholeNumber take must be what the C library reads from the same
// characters in the C locale (strtod, strtoll), made only of digits, signs,
// a point and an exponent; what strtod reads wholly from such characters
// must be taken, or refused as out of range when it is.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/TextFormat.h"

using ostrel::platform::NumberRead;

namespace {

std::string Trimmed(std::string t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    return t;
}

bool OnlyOf(const std::string& t, const char* allowed) {
    return !t.empty() && t.find_first_not_of(allowed) == std::string::npos;
}

void CheckReal(const std::string& text) {
    const std::string t = Trimmed(text);
    double got = 42;
    const NumberRead read = ostrel::platform::ReadNumber(text, &got);
    const bool decimal = OnlyOf(t, "0123456789+-.eE");
    errno = 0;
    char* end = nullptr;
    const double reference = decimal ? std::strtod(t.c_str(), &end) : 0;
    const bool whole = decimal && end == t.c_str() + t.size() && t.find('\0') == std::string::npos;
    if (read == NumberRead::kNumber) {
        if (!whole || !std::isfinite(got) || got != reference) std::abort();
    } else if (got != 42) {
        std::abort();
    } else if (whole && std::isfinite(reference) && errno != ERANGE) {
        std::abort();  // a plain decimal strtod reads was refused
    } else if (whole && read != NumberRead::kOutOfRange) {
        std::abort();
    }
}

void CheckWhole(const std::string& text) {
    const std::string t = Trimmed(text);
    constexpr long long kLow = -1000000, kHigh = 1000000;
    long long got = 42;
    const NumberRead read = ostrel::platform::ReadWholeNumber(text, kLow, kHigh, &got);
    const bool digits = OnlyOf(t, "0123456789+-");
    errno = 0;
    char* end = nullptr;
    const long long reference = digits ? std::strtoll(t.c_str(), &end, 10) : 0;
    const bool whole = digits && end == t.c_str() + t.size() && t.find('\0') == std::string::npos;
    if (read == NumberRead::kNumber) {
        if (!whole || got != reference || got < kLow || got > kHigh) std::abort();
    } else if (got != 42) {
        std::abort();
    } else if (whole && (errno == ERANGE || reference < kLow || reference > kHigh) != (read == NumberRead::kOutOfRange)) {
        std::abort();
    } else if (whole && read == NumberRead::kNotANumber) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckReal(text);
    CheckWhole(text);
    return 0;
}
