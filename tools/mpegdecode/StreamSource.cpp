#include "tools/mpegdecode/StreamSource.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileReading.h"

namespace ostrel::mpegdecode {

namespace {

void CloseIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// False when the reader has gone (EPIPE: the decoder stopped early).
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

StreamSource::~StreamSource() { Finish(); }

int StreamSource::Open(const std::string& path, bool pipe, size_t headSize) {
    path_ = path;
    const int fd = platform::OpenForReading(path);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    head_.resize(headSize);
    size_t got = 0;
    while (got < headSize) {
        const ssize_t n = platform::ReadRetrying(fd, head_.data() + got, headSize - got);
        if (n < 0 && errno == EAGAIN) {  // a pipe made not to wait: wait here
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            head_.clear();
            return err;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    head_.resize(got);
    if (pipe) input_ = fd;
    else ::close(fd);
    return 0;
}

std::string StreamSource::DecoderPath() {
    if (input_ < 0) return path_;
    int relay[2], stop[2];
    if (::pipe2(relay, O_CLOEXEC) != 0) return {};
    if (::pipe2(stop, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(relay[0]);
        ::close(relay[1]);
        errno = err;
        return {};
    }
    relayRead_ = relay[0];
    relayWrite_ = relay[1];
    stopRead_ = stop[0];
    stopWrite_ = stop[1];
    thread_ = std::thread(&StreamSource::Relay, this);
    return "/dev/fd/" + std::to_string(relayRead_);
}

void StreamSource::Relay() {
    uint8_t buffer[1 << 16];
    if (WriteAll(relayWrite_, head_.data(), head_.size())) {
        for (;;) {
            pollfd ready[2] = {{input_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR) continue;
                readError_ = errno;
                break;
            }
            if (ready[1].revents != 0) break;  // the decoder is done
            const ssize_t n = platform::ReadRetrying(input_, buffer, sizeof buffer);
            if (n < 0 && errno == EAGAIN) continue;
            if (n < 0) readError_ = errno;
            if (n <= 0 || !WriteAll(relayWrite_, buffer, static_cast<size_t>(n))) break;
        }
    }
    CloseIfOpen(relayWrite_);  // the decoder finds the end
}

int StreamSource::Finish() {
    if (thread_.joinable()) {
        // Wakes the relay whether it waits for the pipe or for the decoder.
        CloseIfOpen(stopWrite_);
        CloseIfOpen(relayRead_);
        thread_.join();
    }
    CloseIfOpen(relayRead_);
    CloseIfOpen(stopRead_);
    CloseIfOpen(input_);
    return readError_;
}

}  // namespace ostrel::mpegdecode
