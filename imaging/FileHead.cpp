#include "imaging/FileHead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/TextFormat.h"

FileHead ReadFileHead(const std::string& path) {
    FileHead head;
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        head.error = errno;
        return head;
    }
    head.opened = true;
    while (head.size < sizeof head.bytes) {
        const ssize_t got = ::read(fd, head.bytes + head.size, sizeof head.bytes - head.size);
        if (got > 0) {
            head.size += static_cast<size_t>(got);
        } else if (got == 0) {
            break;  // the file is shorter
        } else if (errno != EINTR) {
            head.error = errno;
            break;
        }
    }
    ::close(fd);
    return head;
}

std::string FileHeadReadFailure(const std::string& path, int error) {
    return ostrel::platform::FormatText("The file %s could not be read: %s", path.c_str(),
                                        ostrel::platform::SystemReason(error).c_str());
}
