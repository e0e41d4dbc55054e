#include "tools/mpegdecode/StreamSource.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/FileReading.h"

namespace ostrel::mpegdecode {

namespace {

void CloseIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// 0, or the errno of the write that failed (EPIPE: the decoder has let go).
int WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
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
    try {
        thread_ = std::thread(&StreamSource::Relay, this);
    } catch (const std::system_error& failure) {  // no thread to be had (EAGAIN)
        for (int* fd : {&relayRead_, &relayWrite_, &stopRead_, &stopWrite_}) CloseIfOpen(*fd);
        errno = failure.code().value();
        return {};
    }
    return "/dev/fd/" + std::to_string(relayRead_);
}

void StreamSource::Relay() {
    uint8_t buffer[1 << 16];
    // A write fails with EPIPE only once the decoder has let go; any other
    // failure would hand the decoder a stream cut short as if it ended.
    int err = WriteAll(relayWrite_, head_.data(), head_.size());
    while (!err) {
        pollfd ready[2] = {{input_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            if (errno != EINTR) err = errno;
            continue;
        }
        if (ready[1].revents != 0) break;  // the decoder is done
        const ssize_t n = platform::ReadRetrying(input_, buffer, sizeof buffer);
        if (n < 0 && errno == EAGAIN) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        err = WriteAll(relayWrite_, buffer, static_cast<size_t>(n));
    }
    // Told before the decoder finds the end, so that it is known by then.
    if (err && err != EPIPE) readError_ = err;
    CloseIfOpen(relayWrite_);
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
