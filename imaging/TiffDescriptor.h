#pragma once
// libtiff on a file descriptor of ours instead of its own file access: an
// interrupted read or write is made again, the errno of one that fails is
// kept for the message, and the file is never mapped into memory (a mapped
// file that shrinks, or a disk that fails under the map, would end the
// program with SIGBUS instead of a failed read).
#include <tiffio.h>

#include <string>

namespace ostrel::imaging {

class TiffDescriptor {
public:
    // `fd` stays the caller's: it is neither closed nor moved.
    explicit TiffDescriptor(int fd) : fd_(fd) {}
    TiffDescriptor(const TiffDescriptor&) = delete;
    TiffDescriptor& operator=(const TiffDescriptor&) = delete;

    // TIFFClientOpen on the descriptor with `mode` ("r" or "w"; the file is
    // never mapped); `name` is what libtiff's reports call it. The TIFF must
    // be closed before this object goes.
    TIFF* Open(const std::string& name, const char* mode);
    // The errno of the first read, write, seek or measure that failed; 0
    // when none did (a file that ends early is no failure of the system).
    int Error() const { return error_; }

private:
    static tmsize_t Read(thandle_t handle, void* data, tmsize_t size);
    static tmsize_t Write(thandle_t handle, void* data, tmsize_t size);
    static toff_t Seek(thandle_t handle, toff_t offset, int whence);
    static toff_t Size(thandle_t handle);
    static int Close(thandle_t handle);
    static int Map(thandle_t handle, void** base, toff_t* size);
    static void Unmap(thandle_t handle, void* base, toff_t size);
    void Failed(int err);

    int fd_;
    int error_ = 0;
};

}  // namespace ostrel::imaging
