#pragma once
// What the codec-process layer raises. One type for both kinds of failure:
// a plain text, and a text that starts with the child's log so far; the
// callers show what() as it stands. A user's stop in the middle of a wait
// is raised as H264Stopped, which callers that know stops take first.
#include <stdexcept>
#include <string>

namespace ostrel::h264 {

class H264Error : public std::runtime_error {
public:
    explicit H264Error(const std::string& text) : std::runtime_error(text) {}
};

// What H264Stopped's what() adds to the log.
inline constexpr const char* kStoppedWhileWaiting = "\n\nStopped by the user while waiting for the codec program.";

// The user gave the run up while the program kept silent: a stop, not a
// failure. Log() is the program's log read so far; what() adds
// kStoppedWhileWaiting for a caller that ends on it as on a failure.
class H264Stopped : public H264Error {
public:
    explicit H264Stopped(const std::string& log) : H264Error(log + kStoppedWhileWaiting), m_log(log) {}
    const std::string& Log() const { return m_log; }

private:
    std::string m_log;
};

}  // namespace ostrel::h264
