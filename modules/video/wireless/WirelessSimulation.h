#pragma once
// Transmits a stream file over the simulated HiperLAN or GPRS link and
// writes what arrives into a second file; the counters and the texts of
// the channel dialog's report.
#include <cstdint>
#include <functional>
#include <string>

namespace ostrel::wireless {

struct ChannelSettings {
    int protocol = 1;       // kProtocolHiperlan or kProtocolGprs
    int alignment = 0;      // 1: chunks follow the stream's start codes
    int errorModel = 1;     // kModelRandom or kModelGilbertElliott
    int codingScheme = 1;   // GPRS CS1..CS4
    int users = 1;          // HiperLAN users contending for the channel
    int bitRate = 1000;     // kbit/s of the stream
    double pError = 0.00001;
    double pErrorFade = 0.01;
    double pBadGood = 0.00001;
    double pGoodBad = 0.01;
};

// The bit counts are 64-bit: a stream of 256 MiB has 2^31 bits.
struct ChannelStats {
    int64_t bits = 0;            // bits processed
    int64_t erroneousBits = 0;
    int packets = 0;         // packets (chunks) processed
    int uncorrectable = 0;
    int undetected = 0;
    int lost = 0;            // lost to contention
};

// A bit rate of 0 or below (a variable-bit-rate stream, or none recorded)
// becomes 1000 kbit/s; returns the warning that starts the report then,
// else "".
std::string AssumeConstantBitRate(int& bitRate);

// The first lines of the report while the simulation runs.
std::string SimulationIntro(int protocol, int bitRate, const std::string& outputPath);

// Why a simulation failed.
enum class SimulationFailure {
    kNone,
    kInputNotOpened,  // the stream is there but could not be opened: nothing was sent
    kInputNotRead,    // a read of the stream failed: the statistics are those of the chunks sent before
    kNotWritten,      // the received stream could not be written (or `beforeReplacing` refused it)
};

// Runs the simulation. The generator is not seeded here (the dialog seeds
// it with the time). The input is read and the output written chunk by
// chunk, so memory does not grow with the stream; the output is written
// under a temporary name and put in place at the end. A missing input
// (ENOENT) is sent as an empty stream after its message; an input that is
// there but cannot be opened fails the run after a message naming the
// file and the reason, nothing sent. Returns false, after a message naming
// the file and the reason, when the input could not be opened, when a
// read of it failed (the simulation stops there; its statistics are those
// of the chunks sent before) or when the received stream could not be
// written (the statistics are complete); the old received stream then
// stays, and `failure`, when given, says which. `beforeReplacing`, when
// given, runs with the statistics once the received stream is whole, before
// it takes the old one's place; false from it fails the run the same way
// (it says why itself).
bool SimulateTransmission(const ChannelSettings& settings, const std::string& inputPath,
                          const std::string& outputPath, ChannelStats& stats,
                          const std::function<bool(const ChannelStats&)>& beforeReplacing = {},
                          SimulationFailure* failure = nullptr);

// The report's last line after a failed simulation: that it failed and
// why, and that the old received stream at `outputPath` was kept (or that
// none was written, where there was none).
std::string SimulationFailedText(SimulationFailure failure, const std::string& outputPath);

// The report of a finished simulation.
std::string ChannelReport(const ChannelStats& stats);

}  // namespace ostrel::wireless
