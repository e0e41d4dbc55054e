#pragma once
// What the codec-process layer raises. One type for both kinds of failure:
// a plain text, and a text that starts with the child's log so far; the
// callers show what() as it stands.
#include <stdexcept>
#include <string>

namespace ostrel::h264 {

class H264Error : public std::runtime_error {
public:
    explicit H264Error(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace ostrel::h264
