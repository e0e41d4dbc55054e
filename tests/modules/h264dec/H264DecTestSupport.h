#pragma once
// Frames of the decoder's record stream written by hand: the records of one
// frame of a small picture, read through CH264Process from a file.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/video/h264/H264Process.h"
#include "tests/modules/h264/h264_test_support.h"
#include "tests/support/TestSupport.h"

namespace h264dectest {

using h264test::ByteRecord;
using h264test::IntRecord;
using h264test::RawRecord;

inline std::string FloatRecord(const std::string& name, const std::vector<float>& values) {
    std::string payload(values.size() * 4, '\0');
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(&payload[i * 4], &values[i], 4);
    return RawRecord(name, uint32_t(values.size()), 4, payload);
}

// One decoded frame of w x h: the records default to a plain grey picture
// whose per-macroblock records are count 0; Set replaces or adds one.
struct FrameScript {
    int w = 32, h = 32;
    std::vector<int32_t> header = {0, 0, 0, 28, 5, 0, 0, 0};  // FRM_HDR
    std::map<std::string, std::string> records;

    FrameScript(int width = 32, int height = 32, int type = 0) : w(width), h(height) {
        header[1] = type;
        records["Y"] = ByteRecord("Y", std::string(size_t(w) * h, char(100)));
        records["U"] = ByteRecord("U", std::string(size_t(w / 2) * (h / 2), char(128)));
        records["V"] = ByteRecord("V", std::string(size_t(w / 2) * (h / 2), char(128)));
        for (const char* n : {"MBTYPE", "B8MODE", "B8PDIR", "I16MODE", "IMODE", "MBBITCOUNT", "MV0X", "MV0Y", "MV1X",
                              "MV1Y"})
            records[n] = IntRecord(n, {});
        records["SNR"] = FloatRecord("SNR", {0, 0, 0});
    }
    void Set(const std::string& name, const std::vector<int32_t>& v) { records[name] = IntRecord(name, v); }
    // Block values of a plane of 4x4 blocks over whole macroblocks with one
    // block set.
    std::vector<int32_t> Blocks(int block, int value) const {
        std::vector<int32_t> b(size_t((w + 15) / 16 * 4) * ((h + 15) / 16 * 4), 0);
        b.at(size_t(block)) = value;
        return b;
    }
    std::string Bytes() const {
        std::string s = IntRecord("FRM_HDR", header);
        for (const auto& [name, r] : records) s += r;
        return s;
    }
};

inline std::string Stream(const std::vector<FrameScript>& frames) {
    std::string s = "decoder says hello\n" + IntRecord("SEQ_HDR", {frames.at(0).w, frames.at(0).h});
    for (const FrameScript& f : frames) s += f.Bytes();
    return s;
}

// A process reading a stream from a file; the first frame is current.
class ScriptedProcess {
public:
    explicit ScriptedProcess(const std::string& bytes) {
        const std::string path = dir_.File("stream.bin");
        ostrel::test::WriteText(path, bytes);
        fd_ = ::open(path.c_str(), O_RDONLY);
        process_.StartOnOutput(fd_);
    }
    ~ScriptedProcess() {
        if (fd_ >= 0) ::close(fd_);
    }
    ostrel::h264::CH264Process& operator*() { return process_; }
    ostrel::h264::CH264Process* operator->() { return &process_; }

private:
    ostrel::test::TempDir dir_;
    int fd_ = -1;
    ostrel::h264::CH264Process process_;
};

}  // namespace h264dectest
