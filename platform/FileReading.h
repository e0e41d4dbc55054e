#pragma once
// Reading a file by its descriptor: a call interrupted by a signal is made
// again, and a read that fails keeps its errno, so that it is never taken
// for the file's end.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace ostrel::platform {

// openat(folder, path, flags, mode) made again when a signal interrupts
// it (AT_FDCWD: a path from the working folder): the descriptor, or -1
// with errno set to the failure's reason (never EINTR). Every open of the
// platform and of the readers goes through it.
int OpenRetrying(int folder, const char* path, int flags, mode_t mode = 0);

// open(path, O_RDONLY | O_CLOEXEC): the descriptor, or -1 with errno set.
int OpenForReading(const std::string& path);

// Whether `path` can be opened for reading as a file: 0, or the open's
// errno (ENOENT only for a file that is not there; EACCES for one that may
// not be read or a folder on the way that may not be searched), or EISDIR
// for a folder. Opened without waiting (a pipe) and closed again.
int ReadableFileError(const std::string& path);

// read(): the bytes read (0 only at the end of the file), or -1 with errno
// set to the failure's reason (never EINTR).
ssize_t ReadRetrying(int fd, void* data, size_t size);

}  // namespace ostrel::platform
