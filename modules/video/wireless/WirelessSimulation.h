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

// Runs the simulation. The generator is not seeded here (the dialog seeds
// it with the time). The input is read and the output written chunk by
// chunk, so memory does not grow with the stream; the output is written
// under a temporary name and put in place at the end. An input that
// cannot be opened is sent as an empty stream after its message. Returns
// false, after a message naming the file and the reason, when a read of
// the input failed (the simulation stops there; its statistics are those
// of the chunks sent before) or the received stream could not be
// written (the statistics are complete); the old received stream then
// stays. `beforeReplacing`, when given, runs with the statistics once the
// received stream is whole, before it takes the old one's place; false
// from it fails the run the same way (it says why itself).
bool SimulateTransmission(const ChannelSettings& settings, const std::string& inputPath,
                          const std::string& outputPath, ChannelStats& stats,
                          const std::function<bool(const ChannelStats&)>& beforeReplacing = {});

// The report of a finished simulation.
std::string ChannelReport(const ChannelStats& stats);

}  // namespace ostrel::wireless
