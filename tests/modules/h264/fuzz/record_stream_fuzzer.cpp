// libFuzzer target on the codec record stream: the bytes a child program
// writes, read frame by frame as the modules read them, every record's
// accessors used. Nothing may crash, read out of bounds or allocate
// beyond the payload cap; failures are raised texts.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "modules/video/h264/H264Error.h"
#include "modules/video/h264/H264Process.h"

namespace {
void Touch(const ostrel::h264::DEBuf& r) {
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
        for (int frame = 0;; ++frame) {
            for (const char* name : {"FRM_HDR", "Y", "U", "V", "SNR", "MBTYPE", "B8PDIR", "MV0X"}) Touch(p.FindRecord(name));
            try {
                (void)p.GetPictureTypeText();
            } catch (const ostrel::h264::H264Error&) {
            }
            if (!p.HasNextFrame()) break;
            p.ReadNextFrame();
        }
        std::string log;
        p.GetLog(log, true);
    } catch (const ostrel::h264::H264Error&) {
    }
    close(fd);
    return 0;
}
