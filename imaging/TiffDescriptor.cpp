/*
 * Gives libtiff its file access through callbacks on a descriptor the caller owns. Open passes the
 * object itself as the client handle; the callbacks turn that handle back into the object and work
 * on fd_, and Failed notes the first system error for Error to return. The descriptor must stay
 * open until the TIFF is closed.
 */
#include "imaging/TiffDescriptor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/FileReading.h"

namespace ostrel::imaging {

namespace {
TiffDescriptor* Of(thandle_t handle) { return static_cast<TiffDescriptor*>(handle); }
}  // namespace

TIFF* TiffDescriptor::Open(const std::string& name, const char* mode) {
    // "m": libtiff reads through Read even where it could map the file.
    const std::string unmapped = std::string(mode) + "m";
    return TIFFClientOpen(name.c_str(), unmapped.c_str(), this, Read, Write, Seek, Close, Size, Map, Unmap);
}

void TiffDescriptor::Failed(int err) {
    // Later failures do not replace the first. An err of 0 is stored as EIO, because 0 in error_
    // means that nothing failed.
    if (error_ == 0) error_ = err ? err : EIO;
}

tmsize_t TiffDescriptor::Read(thandle_t handle, void* data, tmsize_t size) {
    TiffDescriptor* self = Of(handle);
    auto* to = static_cast<uint8_t*>(data);
    tmsize_t done = 0;
    // One read may deliver less than was asked: 60 of 100 bytes leave 40 for the next turn, stored
    // behind the first 60.
    while (done < size) {
        const ssize_t got = ostrel::platform::ReadRetrying(self->fd_, to + done, static_cast<size_t>(size - done));
        if (got < 0) {
            self->Failed(errno);
            return -1;
        }
        if (got == 0) break;  // the end of the file: libtiff says what is missing
        done += got;
    }
    return done;
}

tmsize_t TiffDescriptor::Write(thandle_t handle, void* data, tmsize_t size) {
    TiffDescriptor* self = Of(handle);
    const auto* from = static_cast<const uint8_t*>(data);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(self->fd_, from + done, static_cast<size_t>(size - done));
        // Interrupted before anything was written, so the same bytes are offered again.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that takes 0 bytes sets no errno; EIO stands in for it, and returning here
            // keeps the loop from spinning.
            self->Failed(put < 0 ? errno : EIO);
            return -1;
        }
        done += put;
    }
    return done;
}

toff_t TiffDescriptor::Seek(thandle_t handle, toff_t offset, int whence) {
    TiffDescriptor* self = Of(handle);
    const off_t at = ::lseek(self->fd_, static_cast<off_t>(offset), whence);
    if (at < 0) {
        self->Failed(errno);
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(at);
}

toff_t TiffDescriptor::Size(thandle_t handle) {
    TiffDescriptor* self = Of(handle);
    struct stat st {};
    if (::fstat(self->fd_, &st) != 0) {
        self->Failed(errno);
        // An empty file gives 0 too; only Error tells the two apart.
        return 0;
    }
    return static_cast<toff_t>(st.st_size);
}

int TiffDescriptor::Close(thandle_t) { return 0; }  // the descriptor is the caller's

int TiffDescriptor::Map(thandle_t, void**, toff_t*) { return 0; }  // never mapped

void TiffDescriptor::Unmap(thandle_t, void*, toff_t) {}

}  // namespace ostrel::imaging
