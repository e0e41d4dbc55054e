// The wireless channel: the block code's decisions, the interleaver, the
// contention, whole transmissions against tables, one transmission with a
// fixed seed against a transcription of the draw order written out here,
// inputs that cannot be read, and the bench's measured child.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "modules/video/wireless/ChannelModel.h"
#include "modules/video/wireless/WirelessSimulation.h"
#include "platform/CRuntime.h"
#include "platform/MessageRecorder.h"
#include "platform/TextFormat.h"
#include "tests/support/TestSupport.h"
#include "tests/support/StraceFaults.h"

using namespace ostrel::wireless;
using ostrel::test::ReadBytes;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;

namespace {

// A stream-like input: pseudo-random bytes with a start code every 700.
std::vector<uint8_t> StreamBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 99;
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(ostrel::crt::RandStep(state) | 0x10);
    for (size_t i = 0; i + 4 <= size; i += 700) {
        bytes[i] = 0;
        bytes[i + 1] = 0;
        bytes[i + 2] = 1;
        bytes[i + 3] = 0xB3;
    }
    return bytes;
}

struct Transmission {
    ChannelStats stats;
    std::vector<uint8_t> output;
    bool written;
};

Transmission Transmit(const ChannelSettings& settings, const std::vector<uint8_t>& input, uint32_t seed = 1234) {
    TempDir dir;
    WriteBytes(dir.File("in.mpg"), input);
    ostrel::crt::Srand(seed);
    Transmission run;
    run.written = SimulateTransmission(settings, dir.File("in.mpg"), dir.File("out.mpg"), run.stats);
    run.output = ReadBytes(dir.File("out.mpg"));
    return run;
}

}  // namespace

TEST(WirelessCode, BlocksAreCorrectedFlaggedOrMissedByErrorCount) {
    struct Case {
        int protocol, scheme, errors, mark;
    } cases[] = {
        {kProtocolHiperlan, 1, 0, kMarkClean},        {kProtocolHiperlan, 1, 1, kMarkClean},
        {kProtocolHiperlan, 1, 2, kMarkUncorrectable}, {kProtocolHiperlan, 1, 3, kMarkUncorrectable},
        {kProtocolHiperlan, 1, 4, kMarkUndetected},   {kProtocolHiperlan, 1, 31, kMarkUndetected},
        {kProtocolGprs, 4, 1, kMarkUncorrectable},    {kProtocolGprs, 4, 16, kMarkUncorrectable},
        {kProtocolGprs, 4, 17, kMarkUndetected},      {kProtocolGprs, 1, 42, kMarkClean},
        {kProtocolGprs, 1, 43, kMarkUncorrectable},   {kProtocolGprs, 1, 84, kMarkUndetected},
        {kProtocolGprs, 2, 2, kMarkClean},            {kProtocolGprs, 3, 49, kMarkUndetected},
    };
    for (const Case& c : cases) {
        const ProtocolConstants& p = Protocol(c.protocol, c.scheme);
        const int blocks = p.patternBits / p.codedBits;
        std::vector<uint8_t> pattern(static_cast<size_t>(p.patternBits), 0);
        // The errors in the last block, at its first positions.
        uint8_t* last = pattern.data() + static_cast<size_t>(blocks - 1) * p.codedBits;
        for (int i = 0; i < c.errors; ++i) last[i] = 1;
        int64_t erroneous = 0;
        std::vector<uint8_t> flags;
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " CS" << c.scheme << ", " << c.errors);
        EXPECT_EQ(DecodeBlocks(pattern.data(), blocks, p, erroneous, flags), c.mark);
        EXPECT_EQ(erroneous, c.errors);
        ASSERT_EQ(flags.size(), static_cast<size_t>(blocks * p.payloadBits));
        const int flagged = static_cast<int>(std::count(flags.begin(), flags.end(), 1));
        const bool corrected = c.errors <= p.corrected;
        EXPECT_EQ(flagged, corrected ? 0 : std::min(c.errors, p.payloadBits));
    }
}

TEST(WirelessCode, HiperlanInterleaverTakesEverySixteenthBit) {
    std::vector<uint8_t> in(496), out(496);
    // Bytes cannot hold 496 positions: check the permutation in two halves.
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 496; ++i) in[i] = static_cast<uint8_t>(half ? i >> 8 : i & 0xFF);
        Interleave(in.data(), out.data(), 496, 16);
        for (int j = 0; j < 496; ++j) {
            const int k = j == 495 ? 495 : (16 * j) % 495;
            ASSERT_EQ(out[j], half ? k >> 8 : k & 0xFF) << j;
        }
    }
    // A burst of 16 channel bits lands in 16 different code blocks.
    std::vector<uint8_t> burst(496, 0);
    for (int i = 100; i < 116; ++i) burst[i] = 1;
    Interleave(burst.data(), out.data(), 496, 16);
    for (int b = 0; b < 16; ++b) EXPECT_EQ(std::count(out.begin() + 31 * b, out.begin() + 31 * (b + 1), 1), 1) << b;
}

TEST(WirelessContention, SlotsValuesAndTheBitRatesThatLeaveNone) {
    EXPECT_EQ(ContentionSlots(1000), 24);
    EXPECT_EQ(ContentionSlots(24094), 1);
    EXPECT_EQ(ContentionSlots(24095), 0);
    EXPECT_EQ(ContentionSlots(0), 0);
    EXPECT_EQ(ContentionValue(0), INT_MIN);
    EXPECT_EQ(ContentionValue(1), 0);
    EXPECT_EQ(ContentionValue(2), -1);
    EXPECT_EQ(ContentionValue(3), -1);
    EXPECT_EQ(ContentionValue(32767), -14);
    // One user is always served, in the slot it picked.
    ostrel::crt::Srand(5);
    for (int i = 0; i < 200; ++i) {
        uint32_t state = ostrel::crt::RandState();
        const int picked = static_cast<int>(ostrel::crt::RandStep(state) / 32768.0 * 24);
        EXPECT_EQ(ResolveContention(1, 24), picked);
    }
}

TEST(WirelessVbr, RatesOfZeroOrBelowBecomeOneMegabitWithTheWarning) {
    for (int rate : {-1, 0, -5}) {
        int r = rate;
        EXPECT_EQ(AssumeConstantBitRate(r), "(Warning) MPEG file is VBR. Simulation will assume 1Mbit/sec CBR\r\n\r\n");
        EXPECT_EQ(r, 1000);
    }
    int r = 1150;
    EXPECT_EQ(AssumeConstantBitRate(r), "");
    EXPECT_EQ(r, 1150);
}

TEST(WirelessTransmission, ErrorFreeChannelDeliversTheInputUnchanged) {
    const std::vector<uint8_t> input = StreamBytes(9000);
    for (int protocol : {kProtocolHiperlan, kProtocolGprs}) {
        for (int alignment : {0, 1}) {
            for (int scheme : {1, 4}) {
                ChannelSettings s;
                s.protocol = protocol;
                s.alignment = alignment;
                s.codingScheme = scheme;
                s.pError = 0.0;
                const Transmission run = Transmit(s, input);
                SCOPED_TRACE(testing::Message() << protocol << " " << alignment << " CS" << scheme);
                EXPECT_TRUE(run.written);
                EXPECT_EQ(run.output, input);
                EXPECT_EQ(run.stats.bits, 8 * 9000);
                EXPECT_GT(run.stats.packets, 1);
                EXPECT_EQ(run.stats.erroneousBits + run.stats.uncorrectable + run.stats.undetected + run.stats.lost, 0);
            }
        }
    }
}

TEST(WirelessTransmission, PacketCountsAndContentionTable) {
    // Without alignment: one packet per chunk of 1472 bytes, plus the final
    // empty chunk.
    for (size_t k : {size_t{0}, size_t{1}, size_t{1472}, size_t{1473}, size_t{5000}}) {
        ChannelSettings s;
        s.pError = 0.0;
        const Transmission run = Transmit(s, StreamBytes(k));
        EXPECT_EQ(run.stats.packets, static_cast<int>((k + 1471) / 1472 + 1)) << k;
    }
    // One user at 1000 kbit/s is never lost; above 24094 kbit/s every
    // chunk is, and nothing arrives (with alignment no good unit exists).
    const std::vector<uint8_t> input = StreamBytes(20000);
    for (uint32_t seed : {1u, 77u, 4000u}) {
        ChannelSettings s;
        s.pError = 0.0;
        EXPECT_EQ(Transmit(s, input, seed).stats.lost, 0);
    }
    for (int alignment : {0, 1}) {
        ChannelSettings s;
        s.alignment = alignment;
        s.bitRate = 24095;
        const Transmission run = Transmit(s, input);
        EXPECT_TRUE(run.output.empty());
        EXPECT_EQ(run.stats.lost, run.stats.packets);
    }
}

TEST(WirelessTransmission, AlignedChunksStartWithAStartCode) {
    // With P(error) 0 every chunk arrives; with alignment the chunks split
    // at the start codes, so the count is one per 700-byte unit + the end.
    ChannelSettings s;
    s.alignment = 1;
    s.pError = 0.0;
    EXPECT_EQ(Transmit(s, StreamBytes(7000)).stats.packets, 10 + 1);
    s.protocol = kProtocolGprs;
    EXPECT_EQ(Transmit(s, StreamBytes(7000)).stats.packets, 10 + 1);
}

TEST(WirelessTransmission, UnreadableInputGivesAnEmptyStreamAndAnUnwritableOutputIsReported) {
    TempDir dir;
    ostrel::platform::MessageRecorder messages;
    ChannelStats stats;
    EXPECT_TRUE(SimulateTransmission(ChannelSettings{}, dir.File("missing.mpg"), dir.File("out.mpg"), stats));
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_TRUE(ReadBytes(dir.File("out.mpg")).empty());
    EXPECT_EQ(stats.packets, 1);
    WriteBytes(dir.File("in.mpg"), StreamBytes(100));
    EXPECT_FALSE(SimulateTransmission(ChannelSettings{}, dir.File("in.mpg"), dir.File("no/such/out.mpg"), stats));
    EXPECT_EQ(messages.Count(), 2u);
}

// An output that cannot be opened where it stands (a socket: the writer
// opens it in place, and its open fails with ENXIO) is said before the
// channel is simulated; the statistics of the run still come after.
TEST(WirelessTransmission, AnOutputThatCannotBeOpenedIsSaidBeforeTheSimulation) {
    TempDir dir;
    const std::string in = dir.File("in.mpg"), out = dir.File("out.sock");
    WriteBytes(in, StreamBytes(5000));
    // Bound by its name in the folder: a socket's path has a short limit.
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "out.sock");
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const int bound = bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    std::filesystem::current_path(was);
    ASSERT_EQ(bound, 0);
    ChannelStats stats;
    std::vector<std::string> said;
    const auto previous = ostrel::platform::SetMessageHandler([&](const ostrel::platform::MessageRequest& request) {
        said.push_back(request.text + " (bits by then: " + std::to_string(stats.bits) + ")");
        return ostrel::platform::Answer::Ok;
    });
    ChannelSettings clean;
    clean.pError = 0.0;
    EXPECT_FALSE(SimulateTransmission(clean, in, out, stats));
    ostrel::platform::SetMessageHandler(previous);
    close(sock);
    EXPECT_EQ(said, std::vector<std::string>{"Sorry, File could not be saved\r\n" + out +
                                             ": No such device or address (bits by then: 0)"});
    EXPECT_EQ(stats.bits, 5000 * 8);
}

// A read of the input that fails (a folder in the stream's place; EIO at
// the first read, or at the second of a 261,639-byte stream) fails the
// simulation with the file and the reason, and the old received stream
// stays: no part of the stream is passed on as if the channel had cut it.
// Every other read interrupted transmits the whole stream.
TEST(WirelessTransmission, AReadThatFailsFailsTheSimulationAndKeepsTheOldStream) {
    ChannelSettings clean;
    clean.pError = 0.0;
    if (const char* folder = ostrel::test::InTracedChild()) {
        ostrel::platform::MessageRecorder messages;
        ChannelStats stats;
        const std::string in = std::string(folder) + "/in.mpg", out = std::string(folder) + "/out.mpg";
        const bool written = SimulateTransmission(clean, in, out, stats);
        std::printf("written: %d message: %s\n", written ? 1 : 0, messages.Empty() ? "" : messages.Last().c_str());
        return;
    }
    TempDir dir;
    const std::string in = dir.File("in.mpg"), out = dir.File("out.mpg");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteBytes(out, old);
    {
        ostrel::platform::MessageRecorder messages;
        ChannelStats stats;
        ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder.mpg")));
        EXPECT_FALSE(SimulateTransmission(clean, dir.File("folder.mpg"), out, stats));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{dir.File("folder.mpg") + " could not be read: Is a directory"});
        EXPECT_EQ(ReadBytes(out), old);
    }
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const std::vector<uint8_t> stream = StreamBytes(261639);
    WriteBytes(in, stream);
    const std::string failed = "written: 0 message: " + in + " could not be read: Input/output error\n";
    const struct {
        const char* inject;
        std::string said;
        const std::vector<uint8_t>& received;
    } cases[] = {
        {"error=EIO:when=2", failed, old},
        {"error=EIO:when=1", failed, old},
        {"error=EINTR:when=1+2", "written: 1 message: \n", stream},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inject);
        WriteBytes(out, old);
        const auto run = ostrel::test::RunThisTestTraced(dir.Path(), in, "read", c.inject);
        EXPECT_TRUE(run.injected) << run.result.output;
        EXPECT_NE(run.result.output.find(c.said), std::string::npos) << run.result.output;
        EXPECT_EQ(ReadBytes(out), c.received);
        EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), (std::vector<std::string>{"folder.mpg", "in.mpg", "out.mpg"}));
    }
}

// Only a missing input is sent as an empty stream. One that is there but
// cannot be opened (not to be read: EACCES, which root meets only through
// strace; a file where a folder should be) fails the simulation with the
// file and the reason, sends nothing and keeps the old received stream; the
// report's last line says so.
TEST(WirelessTransmission, AnInputThatIsThereButCannotBeOpenedFailsTheSimulation) {
    ChannelSettings clean;
    clean.pError = 0.0;
    auto run = [&](const std::string& in, const std::string& out) {
        ostrel::platform::MessageRecorder messages;
        ChannelStats stats;
        stats.bits = 99;
        SimulationFailure failure = SimulationFailure::kNone;
        const bool written = SimulateTransmission(clean, in, out, stats, {}, &failure);
        return ostrel::platform::FormatText("written %d failure %d bits %lld: ", written ? 1 : 0, int(failure),
                                            static_cast<long long>(stats.bits)) +
               (messages.Empty() ? "" : messages.Last());
    };
    if (const char* folder = ostrel::test::InTracedChild()) {
        std::printf("%s\n", run(std::string(folder) + "/in.mpg", std::string(folder) + "/out.mpg").c_str());
        return;
    }
    TempDir dir;
    const std::string in = dir.File("in.mpg"), out = dir.File("out.mpg");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteBytes(in, StreamBytes(5000));
    WriteBytes(out, old);
    const std::string notOpened = "written 0 failure " + std::to_string(int(SimulationFailure::kInputNotOpened)) +
                                  " bits 0: ";
    EXPECT_EQ(run(in + "/x.mpg", out), notOpened + in + "/x.mpg could not be opened: Not a directory");
    EXPECT_EQ(ReadBytes(out), old);
    EXPECT_EQ(SimulationFailedText(SimulationFailure::kInputNotOpened, out),
              "Simulation failed: the stream could not be opened; the old received stream was kept");
    EXPECT_EQ(SimulationFailedText(SimulationFailure::kInputNotRead, dir.File("none.mpg")),
              "Simulation failed: the stream could not be read to its end; no received stream was written");
    // Missing, it is an empty stream.
    EXPECT_EQ(run(dir.File("missing.mpg"), out),
              "written 1 failure 0 bits 0: " + dir.File("missing.mpg") + " could not be opened: No such file or directory");
    EXPECT_TRUE(ReadBytes(out).empty());

    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    WriteBytes(out, old);
    const auto traced = ostrel::test::RunThisTestTraced(dir.Path(), in, "openat", "error=EACCES:when=1");
    EXPECT_TRUE(traced.injected) << traced.result.output;
    EXPECT_NE(traced.result.output.find(notOpened + in + " could not be opened: Permission denied\n"), std::string::npos)
        << traced.result.output;
    EXPECT_EQ(ReadBytes(out), old);
    EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), (std::vector<std::string>{"in.mpg", "out.mpg"}));
}

#ifdef OSTREL_WIRELESS_BENCH
// The wireless bench's measured child prints its counts before its output
// takes the place of the old one: with standard output on a full disk the
// run fails and the old output stays.
TEST(WirelessBench, AStandardOutputThatCannotTakeTheCountsKeepsTheOldOutput) {
    TempDir dir;
    const std::string in = dir.File("in.mpg"), out = dir.File("out.mpg");
    WriteBytes(in, StreamBytes(5000));
    WriteBytes(out, {'o', 'l', 'd'});
    const std::string run = ostrel::test::Quote(OSTREL_WIRELESS_BENCH) + " --simulate " + ostrel::test::Quote(in) +
                            " " + ostrel::test::Quote(out);
    const auto full = ostrel::test::RunCommand("{ " + run + " 2>&1 >/dev/full; }");  // its errors still seen
    EXPECT_EQ(full.status, 1) << full.output;
    EXPECT_NE(full.output.find("cannot write to standard output"), std::string::npos) << full.output;
    EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), (std::vector<std::string>{"in.mpg", "out.mpg"}));
    const auto whole = ostrel::test::RunCommand(run);
    EXPECT_EQ(whole.status, 0) << whole.output;
    EXPECT_EQ(whole.output.rfind("bits 40000 ", 0), 0u) << whole.output;
    EXPECT_EQ(ReadBytes(out).size(), 5000u);
}
#endif

// ---- the draw order, transcribed: HiperLAN, random errors, alignment off.
namespace {

struct Transcription {
    std::vector<uint8_t> output;
    ChannelStats stats;
};

Transcription TranscribeHiperlan(const std::vector<uint8_t>& input, uint32_t seed, int users, int bitRate, double p) {
    uint32_t state = seed;
    auto r = [&state] { return ostrel::crt::RandStep(state); };
    Transcription t;
    const int slots = static_cast<int>(24094.11 / bitRate);
    size_t offset = 0;
    for (;;) {
        const size_t n = std::min<size_t>(1472, input.size() - offset);
        t.stats.bits += static_cast<int64_t>(8 * n);
        // Slot picks in user order, then the slots one by one.
        std::vector<int> slot(static_cast<size_t>(users));
        for (int& s : slot) s = static_cast<int>(r() / 32768.0 * slots);
        int served = -1;
        for (int time = 0; time < slots; ++time) {
            int winner = -1;
            int best = 0;
            for (int u = 0; u < users; ++u) {
                if (slot[static_cast<size_t>(u)] != time) continue;
                const int draw = r();
                const int v = draw == 0 ? INT_MIN : static_cast<int>(std::log(draw) / std::log(0.5));
                if (winner < 0 || v >= best) {
                    winner = u;
                    best = v;
                }
            }
            for (int u = 0; u < users; ++u)
                if (slot[static_cast<size_t>(u)] == time && u != winner) slot[static_cast<size_t>(u)] = time + 1;
            if (winner == 0) served = time;
        }
        t.stats.packets += 1;
        if (served < 0) {
            t.stats.lost += 1;
            t.stats.erroneousBits += static_cast<int64_t>(496 * n / 52);
        } else {
            const size_t packets = (83 + n + 4 + 51) / 52;
            std::vector<uint8_t> mask(packets * 52, 0);
            int worst = 0;
            for (size_t k = 0; k < packets; ++k) {
                int channel[496], code[496];
                for (int& b : channel) b = r() / 32768.0 < p;
                for (int j = 0, from = 0; j < 496; ++j) {
                    code[j] = channel[from];
                    from = from + 16 >= 496 ? from + 16 - 495 : from + 16;
                }
                for (int b = 0; b < 16; ++b) {
                    int errors = 0;
                    for (int i = 0; i < 31; ++i) errors += code[31 * b + i];
                    t.stats.erroneousBits += errors;
                    if (errors >= 4) worst = 2;
                    else if (errors >= 2 && worst < 2) worst = 1;
                    if (errors <= 1) continue;
                    for (int i = 0; i < 26; ++i) {
                        const int bit = 26 * b + i;
                        if (code[31 * b + i]) mask[k * 52 + bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
                    }
                }
            }
            if (worst == 1) t.stats.uncorrectable += 1;
            if (worst == 2) t.stats.undetected += 1;
            for (size_t i = 0; i < n; ++i) t.output.push_back(input[offset + i] ^ mask[83 + i]);
        }
        offset += n;
        if (n == 0) break;
    }
    return t;
}

std::string ReportOf(const ChannelStats& s) {
    return ostrel::platform::FormatText(
        "Number of bits processed\t\t\t: %lld\r\nNumber of packets processed\t\t\t: %d\r\n"
        "Bit error rate          \t\t\t\t: %1.3g\r\n      Number of erroneous bits\t\t\t: %lld\r\n"
        "Packet error rate\t\t\t\t: %1.3g\r\n      Uncorrectable erroneous packets\t\t: %d\r\n"
        "      Undetected erroneous packets\t\t: %d\r\n      Packet loss due to contention\t\t: %d",
        static_cast<long long>(s.bits), s.packets, static_cast<double>(s.erroneousBits) / s.bits,
        static_cast<long long>(s.erroneousBits), static_cast<double>(s.uncorrectable + s.undetected + s.lost) / s.packets,
        s.uncorrectable, s.undetected, s.lost);
}

}  // namespace

TEST(WirelessTransmission, FixedSeedFlipsTheTranscribedBitsAndLosesTheTranscribedPackets) {
    const std::vector<uint8_t> input = StreamBytes(6000);
    struct Case {
        uint32_t seed;
        int users, bitRate;
        double p;
    } cases[] = {{1765432100u, 1, 1000, 0.002}, {42u, 6, 6000, 0.004}, {7u, 12, 12000, 0.0005}};
    int lost = 0;
    for (const Case& c : cases) {
        ChannelSettings s;
        s.users = c.users;
        s.bitRate = c.bitRate;
        s.pError = c.p;
        const Transmission run = Transmit(s, input, c.seed);
        const Transcription expected = TranscribeHiperlan(input, c.seed, c.users, c.bitRate, c.p);
        SCOPED_TRACE(c.seed);
        EXPECT_EQ(run.output, expected.output);
        EXPECT_EQ(run.stats.erroneousBits, expected.stats.erroneousBits);
        EXPECT_EQ(run.stats.lost, expected.stats.lost);
        EXPECT_EQ(run.stats.uncorrectable, expected.stats.uncorrectable);
        EXPECT_EQ(run.stats.undetected, expected.stats.undetected);
        EXPECT_GT(run.stats.erroneousBits, 0);
        EXPECT_EQ(ChannelReport(run.stats), ReportOf(expected.stats));
        lost += run.stats.lost;
    }
    EXPECT_GT(lost, 0);  // the contention did take packets
}

TEST(WirelessChannelModel, GilbertElliottStartsBadAndDrawsErrorThenState) {
    ostrel::crt::Srand(321);
    uint32_t state = 321;
    ErrorChannel channel(kModelGilbertElliott, 0.01, 0.3, 0.05, 0.1);
    bool bad = true;
    for (int i = 0; i < 5000; ++i) {
        const double u1 = ostrel::crt::RandStep(state) / 32768.0;
        const double u2 = ostrel::crt::RandStep(state) / 32768.0;
        const bool error = u1 < (bad ? 0.3 : 0.01);
        bad = bad ? !(u2 < 0.1) : u2 < 0.05;
        ASSERT_EQ(channel.NextBit(), error) << i;
        ASSERT_EQ(channel.Bad(), bad) << i;
    }
    // The memoryless model takes one draw per bit and no steps.
    ErrorChannel random(kModelRandom, 0.5, 0, 0, 0);
    random.Step(100);
    const double u = ostrel::crt::RandStep(state) / 32768.0;
    EXPECT_EQ(random.NextBit(), u < 0.5);
}

// ---- GPRS CS2 with the Gilbert-Elliott channel, transcribed the same way.
TEST(WirelessTransmission, GprsGilbertElliottFollowsTheTranscribedDraws) {
    const std::vector<uint8_t> input = StreamBytes(4000);
    const double pGood = 0.001, pFade = 0.05, pBadGood = 0.001, pGoodBad = 0.01;
    uint32_t state = 2024;
    bool bad = true;
    auto bit = [&] {
        const double u1 = ostrel::crt::RandStep(state) / 32768.0;
        const double u2 = ostrel::crt::RandStep(state) / 32768.0;
        const bool error = u1 < (bad ? pFade : pGood);
        bad = bad ? !(u2 < pGoodBad) : u2 < pBadGood;
        return error;
    };
    std::vector<uint8_t> expected;
    ChannelStats want;
    for (size_t offset = 0;;) {
        const size_t n = std::min<size_t>(1430, input.size() - offset);
        want.bits += static_cast<int>(8 * n);
        const size_t length = (std::max<size_t>(41 + n + 3, 140) + 66) / 67 * 67;
        std::vector<uint8_t> mask(length, 0);
        int worst = 0;
        for (size_t group = 0; group < length / 67; ++group) {
            for (int block = 0; block < 2; ++block) {
                int channel[456], code[456];
                for (int& b : channel) b = bit();
                for (int j = 0, from = 0; j < 456; ++j) {
                    code[j] = channel[from];
                    from = from + 4 >= 456 ? from + 4 - 455 : from + 4;
                }
                int errors = 0;
                for (int b : code) errors += b;
                want.erroneousBits += errors;
                if (errors > 64) worst = 2;
                else if (errors > 2 && worst < 2) worst = 1;
                if (errors <= 2) continue;
                for (int i = 0; i < 268; ++i) {
                    const int flag = 268 * block + i;
                    if (code[i]) mask[group * 67 + flag / 8] ^= static_cast<uint8_t>(0x80 >> (flag % 8));
                }
            }
        }
        want.packets += 1;
        want.uncorrectable += worst == 1;
        want.undetected += worst == 2;
        for (size_t i = 0; i < n; ++i) expected.push_back(input[offset + i] ^ mask[41 + i]);
        offset += n;
        if (n == 0) break;
    }
    ChannelSettings s;
    s.protocol = kProtocolGprs;
    s.codingScheme = 2;
    s.errorModel = kModelGilbertElliott;
    s.pError = pGood;
    s.pErrorFade = pFade;
    s.pBadGood = pBadGood;
    s.pGoodBad = pGoodBad;
    const Transmission run = Transmit(s, input, 2024);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(ChannelReport(run.stats), ReportOf(want));
    EXPECT_GT(want.uncorrectable + want.undetected, 0);
}

TEST(WirelessTransmission, AlignedUnitsWithDetectedErrorsAreReplacedByTheLastGoodOne) {
    // Units of 700 bytes (a start code each); CS4 detects what it cannot
    // correct, so every received unit is an input unit, repeated where one
    // arrived damaged.
    const std::vector<uint8_t> input = StreamBytes(7000);
    ChannelSettings s;
    s.protocol = kProtocolGprs;
    s.codingScheme = 4;
    s.alignment = 1;
    s.pError = 0.0003;
    const Transmission run = Transmit(s, input, 99);
    ASSERT_GT(run.stats.uncorrectable, 0);
    ASSERT_EQ(run.stats.undetected, 0);
    // A unit damaged before any arrived clean leaves nothing in its place.
    EXPECT_EQ(run.output.size() % 700, 0u);
    EXPECT_NE(run.output, input);
    for (size_t p = 0; p < run.output.size(); p += 700) {
        bool found = false;
        for (size_t u = 0; u < input.size() && !found; u += 700)
            found = std::equal(input.begin() + u, input.begin() + u + 700, run.output.begin() + p);
        EXPECT_TRUE(found) << p;
    }
}

// ---- the measured bit error rate over long fixed-seed runs.
//
// The channel is right when its errors per channel bit match the chance an
// event of probability p has with 15-bit draws: u = r / 32768 < p happens
// for ceil(32768 p) of the 32768 values of r. The report's rate is the
// channel's errors (all coded bits, before correction) over the stream's
// payload bits, so it is that chance times the channel bits sent per
// payload bit (code, header, trailer and stuffing).
namespace {

double DrawnChance(double p) { return std::ceil(p * 32768.0) / 32768.0; }

// Channel bits of a transmission of `size` bytes, alignment off, no loss.
int64_t ChannelBits(const ProtocolConstants& p, bool hiperlan, size_t size) {
    int64_t bits = 0;
    const int header = p.headerBytes[0];
    for (size_t offset = 0;;) {
        const size_t n = std::min<size_t>(size - offset, static_cast<size_t>(p.maxChunk[0]));
        const size_t wanted = hiperlan ? header + n + p.trailerBytes : std::max<size_t>(header + n + p.trailerBytes, 140);
        const size_t units = (wanted + p.unitBytes - 1) / p.unitBytes;
        bits += static_cast<int64_t>(units) * p.blocksPerUnit * p.codedBits;
        offset += n;
        if (n == 0) return bits;
    }
}

}  // namespace

TEST(WirelessErrorRate, ChannelErrorsMatchTheDrawnChanceWithinFourStandardErrors) {
    for (const double p : {0.002, 0.0002, 0.00001}) {
        ostrel::crt::Srand(20261212);
        ErrorChannel channel(kModelRandom, p, 0.0, 0.0, 0.0);
        constexpr int64_t kBits = 40'000'000;
        int64_t errors = 0;
        for (int64_t i = 0; i < kBits; ++i) errors += channel.NextBit() ? 1 : 0;
        const double chance = DrawnChance(p);
        const double expected = chance * kBits;
        const double se = std::sqrt(kBits * chance * (1 - chance));
        EXPECT_NEAR(static_cast<double>(errors), expected, 4 * se) << "p " << p;
    }
    // The 15-bit draw is coarse for small p: 0.00001 is drawn as 1 / 32768.
    EXPECT_DOUBLE_EQ(DrawnChance(0.00001), 1.0 / 32768);
    EXPECT_DOUBLE_EQ(DrawnChance(0.0002), 7.0 / 32768);
}

TEST(WirelessErrorRate, ReportedRateIsTheChannelRateTimesChannelBitsPerPayloadBit) {
    // The two runs the rate was questioned on: HiperLAN at 0.0002 and GPRS
    // CS4 at 0.002, random errors, alignment off, nothing lost.
    struct Case {
        int protocol, scheme;
        double p;
    };
    const std::vector<uint8_t> input = StreamBytes(3'000'000);
    for (const Case c : {Case{kProtocolHiperlan, 1, 0.0002}, Case{kProtocolGprs, 4, 0.002}}) {
        ChannelSettings s;
        s.protocol = c.protocol;
        s.codingScheme = c.scheme;
        s.pError = c.p;
        const Transmission run = Transmit(s, input, 777);
        const ProtocolConstants& p = Protocol(c.protocol, c.scheme);
        const int64_t channelBits = ChannelBits(p, c.protocol == kProtocolHiperlan, input.size());
        const double chance = DrawnChance(c.p);
        const double expected = chance * static_cast<double>(channelBits);
        const double se = std::sqrt(expected * (1 - chance));
        ASSERT_EQ(run.stats.bits, static_cast<int64_t>(8 * input.size()));
        EXPECT_EQ(run.stats.lost, 0);
        EXPECT_NEAR(static_cast<double>(run.stats.erroneousBits), expected, 4 * se) << "protocol " << c.protocol;
        // What the report shows, and how far that lies above p.
        const double reported = static_cast<double>(run.stats.erroneousBits) / static_cast<double>(run.stats.bits);
        const double overhead = static_cast<double>(channelBits) / static_cast<double>(run.stats.bits);
        EXPECT_NEAR(reported, chance * overhead, 4 * se / static_cast<double>(run.stats.bits));
        EXPECT_GT(overhead, c.protocol == kProtocolHiperlan ? 1.26 : 1.09);
    }
}

TEST(WirelessCounts, BitCountsPastTwoToTheThirtyOneStayExact) {
    // The block decoder adds into a 64-bit count, and the report prints it whole.
    const ProtocolConstants& p = Protocol(kProtocolGprs, 4);
    std::vector<uint8_t> pattern(static_cast<size_t>(p.patternBits), 1);
    std::vector<uint8_t> flags;
    int64_t erroneous = INT32_MAX;
    DecodeBlocks(pattern.data(), 1, p, erroneous, flags);
    EXPECT_EQ(erroneous, int64_t{INT32_MAX} + p.codedBits);

    ChannelStats stats;
    stats.bits = int64_t{8} << 30 << 3;  // a 8 GiB stream
    stats.erroneousBits = int64_t{3} << 31;
    stats.packets = 5'000'000;
    const std::string report = ChannelReport(stats);
    EXPECT_NE(report.find("Number of bits processed\t\t\t: 68719476736\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("      Number of erroneous bits\t\t\t: 6442450944\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Bit error rate          \t\t\t\t: 0.0938\r\n"), std::string::npos) << report;
}
