#pragma once
// The pieces of the wireless link model: the protocol constants, the bit
// error channel (memoryless or Gilbert-Elliott), the interleaver, the block
// code's decision per code block, and the slot contention of HiperLAN.
// Every random draw comes from ostrel::crt::Rand, in a fixed order, so a
// fixed seed gives a fixed transmission.
#include <cstdint>
#include <vector>

namespace ostrel::wireless {

inline constexpr int kProtocolGprs = 0;
inline constexpr int kProtocolHiperlan = 1;
inline constexpr int kModelRandom = 1;
inline constexpr int kModelGilbertElliott = 2;

// Marks of a packet or chunk, worst last.
inline constexpr int kMarkClean = 0;
inline constexpr int kMarkUncorrectable = 1;
inline constexpr int kMarkUndetected = 2;

struct ProtocolConstants {
    int headerBytes[2];   // alignment off, on
    int trailerBytes;
    int unitBytes;        // HiperLAN packet or GPRS group of blocks
    int blocksPerUnit;
    int codedBits;        // per code block
    int payloadBits;      // per code block
    int corrected;        // errors corrected per block, at most
    int detected;         // errors detected per block, at most
    int patternBits;      // channel bits per error pattern
    int stride;           // interleaver stride
    int maxChunk[2];      // largest chunk read, alignment off, on
};

// protocol kProtocolHiperlan, or kProtocolGprs with coding scheme 1..4
// (other schemes count as CS1).
const ProtocolConstants& Protocol(int protocol, int codingScheme);

// One draw u = r / 32768 in [0, 1).
double DrawUniform();

// The bit error channel of one simulation. The Gilbert-Elliott state lives
// for the whole simulation and starts in the bad state.
class ErrorChannel {
public:
    ErrorChannel(int model, double pError, double pErrorFade, double pBadGood, double pGoodBad);
    // One channel bit: true when it is in error (one draw, or two for
    // Gilbert-Elliott: the error, then the state change).
    bool NextBit();
    // The Gilbert-Elliott state advances `steps` bits, errors discarded;
    // nothing for the memoryless model.
    void Step(int steps);
    // n channel bits, 1 for an error.
    void ErrorPattern(uint8_t* bits, int n);
    bool Bad() const { return bad_; }

private:
    int model_;
    double pError_, pErrorFade_, pBadGood_, pGoodBad_;
    bool bad_ = true;
};

// out[j] = in[k_j], k_0 = 0, k_{j+1} = k_j + stride, less n - 1 when that
// reaches n.
void Interleave(const uint8_t* in, uint8_t* out, int n, int stride);

// Decodes the code blocks of one interleaved pattern: counts the errors
// of each block into erroneousBits, clears the blocks the code corrects,
// and appends every block's payload error flags to `payloadFlags`. Returns
// the pattern's worst mark.
int DecodeBlocks(uint8_t* pattern, int blocks, const ProtocolConstants& p, int64_t& erroneousBits,
                 std::vector<uint8_t>& payloadFlags);

// Slots of one contention period for a stream of this many kbit/s.
int ContentionSlots(int bitRate);
// The value a contender draws: ln(r) / ln(0.5) truncated toward zero; the
// lowest int for r = 0.
int ContentionValue(int r);
// Each of `users` picks a slot (user 0 is this stream) and the slots are
// played out; returns the slot user 0 was served in, or -1 when it was not
// served within `slots` slots.
int ResolveContention(int users, int slots);

}  // namespace ostrel::wireless
