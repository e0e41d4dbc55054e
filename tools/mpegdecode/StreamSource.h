#pragma once
// The stream as the headless decoder takes it: its first bytes are read
// before the decoder starts, to tell its kind. A file is read again from
// its start by the decoder; a pipe cannot give bytes twice, so what it
// holds reaches the decoder through a pipe of the program's own, fed by a
// thread: the first bytes, then the rest as the decoder reads on.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::mpegdecode {

class StreamSource {
public:
    StreamSource() = default;
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
    ~StreamSource();

    // Reads the first `headSize` bytes of `path` (fewer when it ends
    // sooner). 0, or the errno of an open or a read that failed; a stream
    // that is not there reads as nothing (the decoder names it).
    int Open(const std::string& path, bool pipe, size_t headSize);
    const std::vector<uint8_t>& Head() const { return head_; }

    // The name the decoder opens: the file's, or the end of the relay
    // (started here) for a pipe. Empty when the relay cannot be made, its
    // pipes or its thread (errno says why).
    std::string DecoderPath();

    // Whether the relay has failed already (a read of the pipe, or a write
    // to the decoder's end): set before the decoder finds the relay's end,
    // so what it says of that end can be told from what it met in the
    // stream.
    bool Failed() const { return readError_ != 0; }

    // Once the decoder has let go of the stream: stops the relay and
    // gives the errno of a read of the pipe that failed (or of a write to
    // the relay that failed while the decoder still read), or 0.
    int Finish();

private:
    void Relay();

    std::string path_;
    std::vector<uint8_t> head_;
    int input_ = -1;       // the pipe, while the relay needs it
    int relayRead_ = -1;   // the decoder's end of the relay
    int relayWrite_ = -1;  // the thread's end
    int stopRead_ = -1, stopWrite_ = -1;  // closing stopWrite_ ends the relay
    std::thread thread_;
    std::atomic<int> readError_{0};
};

}  // namespace ostrel::mpegdecode
