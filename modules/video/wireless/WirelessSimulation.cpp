#include "modules/video/wireless/WirelessSimulation.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "modules/video/wireless/ChannelModel.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace ostrel::wireless {

namespace {

using ostrel::platform::FormatText;

// The whole input; a file that cannot be read counts as an empty input
// after its message.
std::vector<uint8_t> ReadInput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ostrel::platform::ShowMessage(path + " could not be opened: " + std::strerror(errno));
        return {};
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The next chunk's length at `offset`: at most maxChunk bytes; with
// alignment it ends before the first start-code prefix at positions 1 to
// n - 4 of the chunk.
size_t ChunkLength(const std::vector<uint8_t>& input, size_t offset, int maxChunk, bool alignment) {
    size_t n = std::min(input.size() - offset, static_cast<size_t>(maxChunk));
    if (alignment && n >= 5) {
        const uint8_t* c = input.data() + offset;
        for (size_t i = 1; i + 4 <= n; ++i)
            if (c[i] == 0 && c[i + 1] == 0 && c[i + 2] == 1) return i;
    }
    return n;
}

// Packs error flags into mask bytes, the first flag the top bit.
void PackFlags(const std::vector<uint8_t>& flags, uint8_t* mask) {
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) mask[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
}

// Sends `length` bytes (whole units) through the channel and returns the
// chunk's worst mark; `mask` receives the payload error bits.
int TransmitChunk(ErrorChannel& channel, const ProtocolConstants& p, bool hiperlan, size_t length,
                  std::vector<uint8_t>& mask, ChannelStats& stats) {
    mask.assign(length, 0);
    std::vector<uint8_t> drawn(static_cast<size_t>(p.patternBits));
    std::vector<uint8_t> pattern(static_cast<size_t>(p.patternBits));
    std::vector<uint8_t> flags;
    const int blocksPerPattern = p.patternBits / p.codedBits;
    int mark = kMarkClean;
    for (size_t unit = 0; unit < length / p.unitBytes; ++unit) {
        flags.clear();
        // HiperLAN: one pattern is the whole packet; GPRS: one per block.
        const int patterns = hiperlan ? 1 : p.blocksPerUnit;
        for (int k = 0; k < patterns; ++k) {
            channel.ErrorPattern(drawn.data(), p.patternBits);
            Interleave(drawn.data(), pattern.data(), p.patternBits, p.stride);
            mark = std::max(mark, DecodeBlocks(pattern.data(), blocksPerPattern, p, stats.erroneousBits, flags));
        }
        PackFlags(flags, mask.data() + unit * p.unitBytes);
    }
    stats.packets += 1;
    if (mark == kMarkUncorrectable) stats.uncorrectable += 1;
    if (mark == kMarkUndetected) stats.undetected += 1;
    return mark;
}

}  // namespace

std::string AssumeConstantBitRate(int& bitRate) {
    if (bitRate > 0) return {};
    bitRate = 1000;
    return "(Warning) MPEG file is VBR. Simulation will assume 1Mbit/sec CBR\r\n\r\n";
}

std::string SimulationIntro(int protocol, int bitRate, const std::string& outputPath) {
    std::string text = protocol == kProtocolHiperlan
                           ? "Wait ... Simulating transmission of compressed video stream over HiperLAN\r\n"
                           : "Wait ... Simulating transmission of compressed video stream over GPRS\r\n";
    text += FormatText("Compressed video stream has bandwidth of %d kbit/sec\r\n", bitRate);
    text += "Received (possibly corrupted) compressed video stream saved as:\r\n";
    text += outputPath;
    return text;
}

bool SimulateTransmission(const ChannelSettings& s, const std::string& inputPath, const std::string& outputPath,
                          ChannelStats& stats) {
    stats = ChannelStats{};
    const bool hiperlan = s.protocol == kProtocolHiperlan;
    const ProtocolConstants& p = Protocol(s.protocol, s.codingScheme);
    const bool alignment = s.alignment != 0;
    const int header = p.headerBytes[alignment ? 1 : 0];
    const int maxChunk = p.maxChunk[alignment ? 1 : 0];
    ErrorChannel channel(s.errorModel, s.pError, s.pErrorFade, s.pBadGood, s.pGoodBad);
    const int slots = hiperlan ? ContentionSlots(s.bitRate) : 0;

    const std::vector<uint8_t> input = ReadInput(inputPath);
    std::vector<uint8_t> output;
    std::vector<uint8_t> lastGood;  // with alignment: the last unit received without a detected error
    std::vector<uint8_t> mask;
    size_t offset = 0;
    for (;;) {
        const size_t n = ChunkLength(input, offset, maxChunk, alignment);
        const uint8_t* chunk = input.data() + offset;
        offset += n;
        stats.bits += static_cast<int>(8 * n);

        const int uncorrectableBefore = stats.uncorrectable;
        if (hiperlan) {
            const size_t packets = (header + n + p.trailerBytes + p.unitBytes - 1) / p.unitBytes;
            const int served = ResolveContention(s.users, slots);
            if (served < 0) {
                stats.erroneousBits += static_cast<int>(496 * n / 52);
                stats.packets += 1;
                stats.lost += 1;
                if (alignment) output.insert(output.end(), lastGood.begin(), lastGood.end());
                channel.Step(slots);
                if (n == 0) break;
                continue;
            }
            channel.Step(served);
            channel.Step(1010);
            TransmitChunk(channel, p, true, packets * p.unitBytes, mask, stats);
            channel.Step(slots - served - 1);
        } else {
            const size_t wanted = std::max<size_t>(header + n + p.trailerBytes, 140);
            TransmitChunk(channel, p, false, (wanted + p.unitBytes - 1) / p.unitBytes * p.unitBytes, mask, stats);
        }
        // Errors in the header, trailer and stuffing do not reach the output.
        std::vector<uint8_t> received(chunk, chunk + n);
        for (size_t i = 0; i < n; ++i) received[i] ^= mask[header + i];
        if (!alignment) {
            output.insert(output.end(), received.begin(), received.end());
        } else {
            // A detected error replaces the unit by the last good one; an
            // undetected error passes as it arrived.
            if (stats.uncorrectable == uncorrectableBefore) lastGood = std::move(received);
            output.insert(output.end(), lastGood.begin(), lastGood.end());
        }
        if (n == 0) break;
    }
    return ostrel::platform::SaveFileReportingErrors(outputPath, [&output](const std::string& target) {
        std::FILE* f = std::fopen(target.c_str(), "wb");
        if (!f) return errno;
        const size_t written = output.empty() ? 0 : std::fwrite(output.data(), 1, output.size(), f);
        const int err = written == output.size() ? 0 : errno;
        const int closed = ostrel::platform::CloseChecked(f);
        return err ? err : closed;
    });
}

std::string ChannelReport(const ChannelStats& st) {
    const double ber = st.bits > 0 ? static_cast<double>(st.erroneousBits) / st.bits : 0.0;
    const double per =
        st.packets > 0 ? static_cast<double>(st.uncorrectable + st.undetected + st.lost) / st.packets : 0.0;
    std::string text;
    text += FormatText("Number of bits processed\t\t\t: %d\r\n", st.bits);
    text += FormatText("Number of packets processed\t\t\t: %d\r\n", st.packets);
    text += FormatText("Bit error rate          \t\t\t\t: %1.3g\r\n", ber);
    text += FormatText("      Number of erroneous bits\t\t\t: %d\r\n", st.erroneousBits);
    text += FormatText("Packet error rate\t\t\t\t: %1.3g\r\n", per);
    text += FormatText("      Uncorrectable erroneous packets\t\t: %d\r\n", st.uncorrectable);
    text += FormatText("      Undetected erroneous packets\t\t: %d\r\n", st.undetected);
    text += FormatText("      Packet loss due to contention\t\t: %d", st.lost);
    return text;
}

}  // namespace ostrel::wireless
