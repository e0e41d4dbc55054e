/*
 * Opens and reads files by descriptor, repeating a call that a signal interrupted. ReadRetrying
 * may return fewer bytes than asked for, so a caller that needs them all reads on until 0.
 */
#include "platform/FileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ostrel::platform {

int OpenRetrying(int folder, const char* path, int flags, mode_t mode) {
    int fd;
    do fd = ::openat(folder, path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenForReading(const std::string& path) { return OpenRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC); }

int ReadableFileError(const std::string& path) {
    const int fd = OpenRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat st {};
    // A read-only open succeeds on a folder, so fstat has to tell it apart; the result is held
    // because close may change errno.
    const int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    return err;
}

ssize_t ReadRetrying(int fd, void* data, size_t size) {
    ssize_t got;
    do got = ::read(fd, data, size);
    while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace ostrel::platform
