// libFuzzer target on the codec record stream: the bytes a child program
// writes, read frame by frame as the modules read them, every record's
// accessors used. Nothing may crash, read out of bounds or allocate
// beyond the payload cap; failures are raised texts.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "modules/video/h264/H264Error.h"
#include "modules/video/h264/H264Process.h"

namespace {
// An accessor of the wrong kind, or an item before the first or past the
// last, must raise, never read.
template <typename Access>
void MustRaise(Access access) {
    try {
        (void)access();
    } catch (const ostrel::h264::H264Error&) {
        return;
    }
    std::abort();
}

void Refused(const ostrel::h264::DEBuf& r) {
    if (r.GetSize() == 1) MustRaise([&] { return r.GetIntBuffer(); });
    else MustRaise([&] { return r.GetByteBuffer(); });
    MustRaise([&] { return r.GetIntItem(-1); });
    MustRaise([&] { return r.GetIntItem(int(r.GetCount())); });
}

void Touch(const ostrel::h264::DEBuf& r) {
    Refused(r);
    try {
        if (r.GetSize() == 1) {
            const uint8_t* p = r.GetByteBuffer();
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; p && i < r.GetCount(); ++i) sum = sum + p[i];
        } else {
            (void)r.GetFloatBuffer();
            // One past the end throws, so this comes last.
            for (int i = 0; i <= int(r.GetCount()) && i < 64; ++i) (void)r.GetIntItem(i);
        }
    } catch (const ostrel::h264::H264Error&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("records", 0);
    if (fd < 0) return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    lseek(fd, 0, SEEK_SET);
    try {
        ostrel::h264::CH264Process p;
        p.StartOnOutput(fd);
        Touch(p.SequenceHeader());
        // The modules' step from frame to frame; without a child the step
        // past the last frame raises the codec's failure.
        std::string log, report;
        for (bool more = true; more; more = p.AdvanceFrame(log, report)) {
            for (const char* name : {"FRM_HDR", "Y", "U", "V", "SNR", "MBTYPE", "B8PDIR", "MV0X"}) Touch(p.FindRecord(name));
            try {
                (void)p.GetPictureTypeText();
            } catch (const ostrel::h264::H264Error&) {
            }
        }
    } catch (const ostrel::h264::H264Error&) {
    }
    close(fd);
    return 0;
}
