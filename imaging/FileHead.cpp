/*
 * Reads up to four bytes from the start of a file and turns a failed read into a message, with
 * errno carried from one to the other in FileHead.
 */
#include "imaging/FileHead.h"

#include <unistd.h>

#include <cerrno>

#include "platform/FileReading.h"
#include "platform/TextFormat.h"

FileHead ReadFileHead(const std::string& path) {
    FileHead head;
    const int fd = ostrel::platform::OpenForReading(path);
    if (fd < 0) {
        head.error = errno;
        return head;
    }
    head.opened = true;
    // A read may return fewer bytes than asked, so it repeats until the buffer is full.
    while (head.size < sizeof head.bytes) {
        const ssize_t got = ostrel::platform::ReadRetrying(fd, head.bytes + head.size, sizeof head.bytes - head.size);
        // Kept before close, which may change errno.
        if (got < 0) head.error = errno;
        if (got <= 0) break;  // a read that failed, or a shorter file
        head.size += static_cast<size_t>(got);
    }
    ::close(fd);
    return head;
}

std::string FileHeadReadFailure(const std::string& path, int error) {
    return ostrel::platform::FormatText("The file %s could not be read: %s", path.c_str(),
                                        ostrel::platform::SystemReason(error).c_str());
}
