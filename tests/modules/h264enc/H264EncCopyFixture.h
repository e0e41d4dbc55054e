#pragma once
// The encoder module without a window on a sequence it must copy to 4:2:0
// first (32 x 32, 4:2:2 planar), with lencod84 from the build's program
// folder and TMPDIR pointed at a folder of the test's own, so that the
// copy's every trace can be looked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "modules/video/h264/H264CodecPaths.h"
#include "modules/video/h264enc/H264EncApply.h"
#include "tests/support/TestSupport.h"

class H264EncCopyTest : public ::testing::Test {
protected:
    static constexpr int kSide = 32;
    static constexpr size_t kPicture422 = size_t(kSide) * kSide * 2;

    void SetUp() override {
        ostrel::h264::SetProgramDirForTesting(OSTREL_H264_PROGRAM_DIR);
        if (const char* tmp = std::getenv("TMPDIR")) savedTmp_ = tmp;
        hadTmp_ = std::getenv("TMPDIR") != nullptr;
        UseFolder(dir_.Path());
    }
    void TearDown() override {
        if (hadTmp_) setenv("TMPDIR", savedTmp_.c_str(), 1);
        else unsetenv("TMPDIR");
        unsetenv("LENCOD84_TEST_STALL_AFTER");
        ostrel::h264::SetProgramDirForTesting("");
    }
    // The sequence, its header, the old stream and TMPDIR in `folder`.
    void UseFolder(const std::string& folder) {
        folder_ = folder;
        sequence_ = folder + "/held.yuv";
        header_ = folder + "/held.hdr";
        stream_ = folder + "/Coded.264";
        tmp_ = folder + "/tmp";
        std::filesystem::create_directories(tmp_);
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    // A header of rows x cols, `frames` pictures, chroma format `chroma`
    // and `extra` bytes after each, over `bytes` bytes of picture data.
    void WriteSequence(int frames, size_t bytes, int rows = kSide, int cols = kSide, int chroma = 1, int extra = 0) {
        std::vector<uint8_t> data(bytes);
        for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 7 + i / 97);
        ostrel::test::WriteBytes(sequence_, data);
        ostrel::test::WriteText(header_, "/* held\n" + std::to_string(rows) + "\n" + std::to_string(cols) + "\n1\n" +
                                             std::to_string(chroma) + "\n" + std::to_string(frames) + "\n" +
                                             std::to_string(extra) + "\n");
    }
    ostrel::h264::H264EncoderParams Params(int frames, int side = kSide) const {
        ostrel::h264::H264EncoderParams p;
        p.inputFile = sequence_;
        p.outputFile = stream_;
        p.sourceWidth = p.sourceHeight = side;
        p.framesToBeEncoded = frames;
        p.frameSkip = p.numberBFrames = 0;
        return p;
    }
    ostrel::h264enc::H264EncHooks Hooks() const {
        ostrel::h264enc::H264EncHooks hooks;
        hooks.codecPath = [](ostrel::h264::Codec, ostrel::h264::CodecFileKind kind) {
            return std::string(OSTREL_H264_PROGRAM_DIR) +
                   (kind == ostrel::h264::CodecFileKind::Executable ? "/lencod84" : "/lencod84.cft");
        };
        return hooks;
    }
    ostrel::ModuleRun<ostrel::h264enc::H264EncFigures> Run(ostrel::h264::H264EncoderParams params,
                                                           const ostrel::h264enc::H264EncHooks& hooks) {
        CDib start;
        EXPECT_TRUE(start.Allocate24Bit(kSide, kSide));
        return ostrel::h264enc::H264EncApply(start, params, "Coded.264", hooks);
    }
    std::vector<std::string> TmpEntries() const { return ostrel::test::FolderEntries(tmp_); }

    ostrel::test::TempDir dir_;
    std::string folder_, sequence_, header_, stream_, tmp_;
    std::string savedTmp_;
    bool hadTmp_ = false;
};
