#include "modules/video/wireless/WirelessSimulation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "modules/video/wireless/ChannelModel.h"
#include "platform/FileReading.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace ostrel::wireless {

namespace {

using ostrel::platform::FormatText;

// The input, read in blocks through a window that always holds the next
// chunk: memory stays at a few blocks whatever the stream's length. A
// missing file counts as an empty input after its message; one that is
// there but cannot be opened is said and kept (OpenError) for the caller to
// fail the run; a read that fails ends the input as failed (Error), never
// as the stream's end, and an interrupted read is tried again.
class ChunkReader {
public:
    explicit ChunkReader(const std::string& path) : path_(path) {
        fd_ = ostrel::platform::OpenForReading(path);
        if (fd_ >= 0) return;
        openError_ = errno;
        ostrel::platform::ShowMessage(path + " could not be opened: " + ostrel::platform::SystemReason(openError_));
    }
    ~ChunkReader() { Close(); }
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // The next chunk: at most maxChunk bytes; with alignment it ends before
    // the first start-code prefix at chunk positions 1 to n - 4. The bytes
    // stay valid until the next call. After a failed read the chunk is not
    // the stream's: the caller asks Error first.
    const uint8_t* Next(int maxChunk, bool alignment, size_t& n) {
        Fill(static_cast<size_t>(maxChunk));
        n = std::min(end_ - begin_, static_cast<size_t>(maxChunk));
        const uint8_t* c = window_.data() + begin_;
        if (alignment && n >= 5) {
            for (size_t i = 1; i + 4 <= n; ++i)
                if (c[i] == 0 && c[i + 1] == 0 && c[i + 2] == 1) {
                    n = i;
                    break;
                }
        }
        begin_ += n;
        return c;
    }
    // The errno of a read that failed, else 0.
    int Error() const { return error_; }
    // The errno of an open that failed for another reason than a missing
    // file, else 0.
    int OpenError() const { return openError_ == ENOENT ? 0 : openError_; }
    const std::string& Path() const { return path_; }

private:
    static constexpr size_t kBlock = 64 * 1024;

    // Makes at least `wanted` bytes available unless the file ends (or a
    // read fails) first.
    void Fill(size_t wanted) {
        if (end_ - begin_ >= wanted || fd_ < 0) return;
        if (begin_ > 0) {
            std::memmove(window_.data(), window_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (window_.size() < wanted + kBlock) window_.resize(wanted + kBlock);
        while (end_ < wanted) {
            const ssize_t got = ostrel::platform::ReadRetrying(fd_, window_.data() + end_, window_.size() - end_);
            if (got > 0) {
                end_ += static_cast<size_t>(got);
                continue;
            }
            if (got < 0) error_ = errno;
            Close();
            return;
        }
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
    int error_ = 0, openError_ = 0;
    std::vector<uint8_t> window_;
    size_t begin_ = 0;  // the next unread byte
    size_t end_ = 0;    // the end of the bytes read
};

// Where the received bytes go: a file written as the chunks arrive. A
// write error is kept and ends the writing; the simulation goes on.
class ReceivedStream {
public:
    explicit ReceivedStream(std::FILE* file) : file_(file) {}
    void Append(const uint8_t* bytes, size_t n) {
        if (!file_ || error_ || n == 0) return;
        if (std::fwrite(bytes, 1, n, file_) != n) error_ = errno ? errno : EIO;
    }
    int Error() const { return error_; }

private:
    std::FILE* file_;
    int error_ = 0;
};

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

namespace {

// False when a read of the input failed: the simulation stops there, its
// statistics those of the chunks sent before.
bool Simulate(const ChannelSettings& s, ChunkReader& input, ReceivedStream& output, ChannelStats& stats) {
    stats = ChannelStats{};
    const bool hiperlan = s.protocol == kProtocolHiperlan;
    const ProtocolConstants& p = Protocol(s.protocol, s.codingScheme);
    const bool alignment = s.alignment != 0;
    const int header = p.headerBytes[alignment ? 1 : 0];
    const int maxChunk = p.maxChunk[alignment ? 1 : 0];
    ErrorChannel channel(s.errorModel, s.pError, s.pErrorFade, s.pBadGood, s.pGoodBad);
    const int slots = hiperlan ? ContentionSlots(s.bitRate) : 0;

    std::vector<uint8_t> lastGood;  // with alignment: the last unit received without a detected error
    std::vector<uint8_t> received;
    std::vector<uint8_t> mask;
    for (;;) {
        size_t n = 0;
        const uint8_t* chunk = input.Next(maxChunk, alignment, n);
        if (input.Error() != 0) return false;
        stats.bits += static_cast<int64_t>(8 * n);

        const int uncorrectableBefore = stats.uncorrectable;
        if (hiperlan) {
            const size_t packets = (header + n + p.trailerBytes + p.unitBytes - 1) / p.unitBytes;
            const int served = ResolveContention(s.users, slots);
            if (served < 0) {
                stats.erroneousBits += static_cast<int64_t>(496 * n / 52);
                stats.packets += 1;
                stats.lost += 1;
                if (alignment) output.Append(lastGood.data(), lastGood.size());
                channel.Step(slots);
                if (n == 0) return true;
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
        received.assign(chunk, chunk + n);
        for (size_t i = 0; i < n; ++i) received[i] ^= mask[header + i];
        if (!alignment) {
            output.Append(received.data(), received.size());
        } else {
            // A detected error replaces the unit by the last good one; an
            // undetected error passes as it arrived.
            if (stats.uncorrectable == uncorrectableBefore) lastGood.swap(received);
            output.Append(lastGood.data(), lastGood.size());
        }
        if (n == 0) return true;
    }
}

// The message of a read that failed.
void SayReadFailed(const ChunkReader& input) {
    ostrel::platform::ShowMessage(input.Path() + " could not be read: " +
                                  ostrel::platform::SystemReason(input.Error()));
}

}  // namespace

bool SimulateTransmission(const ChannelSettings& s, const std::string& inputPath, const std::string& outputPath,
                          ChannelStats& stats, const std::function<bool(const ChannelStats&)>& beforeReplacing,
                          SimulationFailure* failure) {
    SimulationFailure why = SimulationFailure::kNone;
    auto fail = [&](SimulationFailure f) {
        if (failure) *failure = f;
        return false;
    };
    if (failure) *failure = why;
    // The input is opened before the output is made: renamed or removed
    // while the output is being made, it is still read whole.
    ChunkReader input(inputPath);
    if (input.OpenError() != 0) {  // said; nothing is sent and the old received stream stays
        stats = ChannelStats{};
        return fail(SimulationFailure::kInputNotOpened);
    }
    bool simulated = false;
    const bool written =
        ostrel::platform::SaveFileReportingErrors(outputPath, [&](const std::string& target) {
            const int fd = ostrel::platform::OpenRetrying(AT_FDCWD, target.c_str(),
                                                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
            std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
            // An output that cannot be opened refuses the run before the
            // channel is simulated; the statistics come after the message.
            if (!f) {
                const int openError = errno;
                if (fd >= 0) ::close(fd);
                return openError;
            }
            ReceivedStream output(f);
            const bool read = Simulate(s, input, output, stats);
            simulated = true;
            const int closed = ostrel::platform::CloseChecked(f);
            // The stream was not read to its end: what arrived is no
            // transmission of it, and the old received stream stays.
            if (!read) {
                SayReadFailed(input);
                why = SimulationFailure::kInputNotRead;
                return ostrel::platform::kFailureAlreadyReported;
            }
            if (const int err = output.Error() ? output.Error() : closed) return err;
            return beforeReplacing && !beforeReplacing(stats) ? ostrel::platform::kFailureAlreadyReported : 0;
        });
    // A path the writer never ran for still gets its statistics.
    if (!simulated) {
        ReceivedStream nowhere(nullptr);
        if (!Simulate(s, input, nowhere, stats)) {
            SayReadFailed(input);
            why = SimulationFailure::kInputNotRead;
        }
    }
    if (written) return true;
    return fail(why == SimulationFailure::kNone ? SimulationFailure::kNotWritten : why);
}

std::string SimulationFailedText(SimulationFailure failure, const std::string& outputPath) {
    std::string text = "Simulation failed: ";
    switch (failure) {
        case SimulationFailure::kInputNotOpened: text += "the stream could not be opened"; break;
        case SimulationFailure::kInputNotRead: text += "the stream could not be read to its end"; break;
        default: text += "the received stream could not be written"; break;
    }
    // A failed run leaves the output as it was: what stands there now is
    // the old received stream.
    struct stat st {};
    const bool oldThere = ::stat(outputPath.c_str(), &st) == 0 || errno != ENOENT;
    return text + (oldThere ? "; the old received stream was kept" : "; no received stream was written");
}

std::string ChannelReport(const ChannelStats& st) {
    const double ber = st.bits > 0 ? static_cast<double>(st.erroneousBits) / st.bits : 0.0;
    const double per =
        st.packets > 0 ? static_cast<double>(st.uncorrectable + st.undetected + st.lost) / st.packets : 0.0;
    std::string text;
    text += FormatText("Number of bits processed\t\t\t: %lld\r\n", static_cast<long long>(st.bits));
    text += FormatText("Number of packets processed\t\t\t: %d\r\n", st.packets);
    text += FormatText("Bit error rate          \t\t\t\t: %1.3g\r\n", ber);
    text += FormatText("      Number of erroneous bits\t\t\t: %lld\r\n", static_cast<long long>(st.erroneousBits));
    text += FormatText("Packet error rate\t\t\t\t: %1.3g\r\n", per);
    text += FormatText("      Uncorrectable erroneous packets\t\t: %d\r\n", st.uncorrectable);
    text += FormatText("      Undetected erroneous packets\t\t: %d\r\n", st.undetected);
    text += FormatText("      Packet loss due to contention\t\t: %d", st.lost);
    return text;
}

}  // namespace ostrel::wireless
