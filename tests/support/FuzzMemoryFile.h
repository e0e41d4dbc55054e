#pragma once
// For fuzz targets whose readers take an open descriptor (the codec record
// stream): the input in an anonymous memory file, positioned at its start.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace ostrel::test {

// The descriptor (the caller closes it), or -1 when none could be made.
inline int FuzzMemoryFile(const char* name, const uint8_t* data, size_t size) {
    const int fd = memfd_create(name, 0);
    if (fd < 0) return -1;
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace ostrel::test
