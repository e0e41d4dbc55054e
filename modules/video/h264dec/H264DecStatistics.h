#pragma once
// CH264DecStatistics: what a decoding run counts frame by frame (frame
// types, macroblock and sub-block modes, bits, time, SNR) and the report
// texts made of it.
#include <array>
#include <cstdint>
#include <string>

namespace ostrel::h264 {
class CH264Process;
}

namespace ostrel::h264dec {

class CH264DecStatistics {
public:
    // Adds the current frame of `frame` (its counts checked already).
    void Accumulate(const ostrel::h264::CH264Process& frame);
    // The frame's text: orders, type, QP, bits, SNR lines (none when all
    // three are 0), time and the mode counters.
    std::string FormatDecodedFrame(const ostrel::h264::CH264Process& frame) const;
    std::string FormatTotals() const;

    int frames = 0;
    int64_t totalTimeMs = 0;
    std::array<int, 5> typeCount{};   // P, B, I, SP, SI
    std::array<int, 15> modes{};      // this frame, by macroblock type or sub-block mode
    std::array<int, 15> totals{};
    int64_t frameBits = 0;            // MBBITCOUNT's sum, else FRM_HDR's bits
    std::array<float, 3> snr{};       // this frame
    std::array<float, 3> snrSum{};
    std::array<float, 3> snrAverage{};
    // This frame had type-8 macroblocks but no sub-block modes.
    bool subModesMissing = false;
};

}  // namespace ostrel::h264dec
