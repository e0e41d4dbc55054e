/*
 * Draws bit errors for a simulated wireless link and decides what the receiver can repair. A
 * pattern from ErrorChannel is spread by Interleave and judged by DecodeBlocks, while
 * ResolveContention finds the slot in which the stream gets its turn. Channel and contention share
 * one random generator, so adding, dropping or reordering a draw changes the results that follow.
 */
#include "modules/video/wireless/ChannelModel.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/CRuntime.h"

namespace ostrel::wireless {

namespace {

// The payload bits of a unit must fill its bytes exactly, since the flags are packed into a mask
// of that size: here 16 blocks x 26 bits / 8 = 52 bytes.
constexpr ProtocolConstants kHiperlan{{83, 95}, 4, 52, 16, 31, 26, 1, 3, 496, 16, {1472, 2345}};
constexpr ProtocolConstants kGprs[4] = {
    {{41, 53}, 3, 181, 8, 456, 181, 42, 83, 456, 4, {1404, 1392}},
    {{41, 53}, 3, 67, 2, 456, 268, 2, 64, 456, 4, {1430, 1418}},
    {{41, 53}, 3, 39, 1, 456, 312, 2, 48, 456, 4, {1477, 1465}},
    {{41, 53}, 3, 107, 2, 456, 428, 0, 16, 456, 4, {1454, 1442}},
};

}  // namespace

const ProtocolConstants& Protocol(int protocol, int codingScheme) {
    if (protocol == kProtocolHiperlan) return kHiperlan;
    return kGprs[(codingScheme >= 1 && codingScheme <= 4) ? codingScheme - 1 : 0];
}

double DrawUniform() { return ostrel::crt::Rand() / 32768.0; }

ErrorChannel::ErrorChannel(int model, double pError, double pErrorFade, double pBadGood, double pGoodBad)
    : model_(model), pError_(pError), pErrorFade_(pErrorFade), pBadGood_(pBadGood), pGoodBad_(pGoodBad) {}

bool ErrorChannel::NextBit() {
    if (model_ != kModelGilbertElliott) return DrawUniform() < pError_;
    const double u1 = DrawUniform();
    const double u2 = DrawUniform();
    // The error is judged by the state before the change. pGoodBad_ is the chance of leaving the
    // bad state, pBadGood_ that of entering it.
    if (bad_) {
        const bool error = u1 < pErrorFade_;
        if (u2 < pGoodBad_) bad_ = false;
        return error;
    }
    const bool error = u1 < pError_;
    if (u2 < pBadGood_) bad_ = true;
    return error;
}

void ErrorChannel::Step(int steps) {
    if (model_ != kModelGilbertElliott) return;
    for (int i = 0; i < steps; ++i) NextBit();
}

void ErrorChannel::ErrorPattern(uint8_t* bits, int n) {
    for (int i = 0; i < n; ++i) bits[i] = NextBit() ? 1 : 0;
}

void Interleave(const uint8_t* in, uint8_t* out, int n, int stride) {
    int k = 0;
    for (int j = 0; j < n; ++j) {
        out[j] = in[k];
        k += stride;
        // With n = 496 and stride 16, k runs 0, 16, ... 480, then 496 - 495 = 1. Neighbouring
        // input bits land 31 places apart, so a short burst is shared among 31-bit blocks. The
        // buffers must not overlap.
        if (k >= n) k -= n - 1;
    }
}

int DecodeBlocks(uint8_t* pattern, int blocks, const ProtocolConstants& p, int64_t& erroneousBits,
                 std::vector<uint8_t>& payloadFlags) {
    int mark = kMarkClean;
    for (int b = 0; b < blocks; ++b) {
        uint8_t* block = pattern + static_cast<size_t>(b) * p.codedBits;
        const int c = static_cast<int>(std::count(block, block + p.codedBits, uint8_t{1}));
        erroneousBits += c;
        if (c <= p.corrected) std::fill(block, block + p.codedBits, uint8_t{0});
        // With corrected = 1 and detected = 3, one error is cleared, two or three mark the pattern
        // uncorrectable, and four pass as undetected; a later block never lowers the mark.
        if (c > p.detected)
            mark = kMarkUndetected;
        else if (c > p.corrected && mark != kMarkUndetected)
            mark = kMarkUncorrectable;
        payloadFlags.insert(payloadFlags.end(), block, block + p.payloadBits);
    }
    return mark;
}

int ContentionSlots(int bitRate) {
    if (bitRate <= 0) return 0;
    // 1000 kbit/s gives 24 slots; from 24095 upwards there are none.
    return static_cast<int>(std::floor(24094.11 / bitRate));
}

int ContentionValue(int r) {
    // ln(0) is minus infinity: the lowest value, given explicitly rather
    // than by converting an infinity.
    if (r <= 0) return INT_MIN;
    return static_cast<int>(std::log(static_cast<double>(r)) / std::log(0.5));
}

int ResolveContention(int users, int slots) {
    if (slots <= 0) {
        // No slot at all: the picks are drawn all the same, nobody is served.
        for (int user = 0; user < users; ++user) DrawUniform();
        return -1;
    }
    // bucket t: the users standing at slot t, kept in user order.
    std::vector<std::vector<int>> waiting(static_cast<size_t>(slots) + 1);
    for (int user = 0; user < users; ++user) {
        const int slot = std::min(static_cast<int>(DrawUniform() * slots), slots - 1);
        waiting[static_cast<size_t>(slot)].push_back(user);
    }
    int served = -1;
    for (int t = 0; t < slots; ++t) {
        std::vector<int>& contenders = waiting[static_cast<size_t>(t)];
        if (contenders.empty()) continue;
        // Losers from the previous slot were appended behind the users who picked this one;
        // sorting restores user order for the draws.
        std::sort(contenders.begin(), contenders.end());
        int winner = -1;
        int best = INT_MIN;
        for (int user : contenders) {
            const int v = ContentionValue(ostrel::crt::Rand());
            // On equal values the later user wins.
            if (winner < 0 || v >= best) {
                best = v;
                winner = user;
            }
        }
        // The loop goes on after user 0 is served, so the remaining contenders still make their
        // draws.
        if (winner == 0) served = t;
        // The extra last bucket takes the losers of the final slot, who are not served.
        std::vector<int>& next = waiting[static_cast<size_t>(t) + 1];
        for (int user : contenders)
            if (user != winner) next.push_back(user);
        contenders.clear();
    }
    return served;
}

}  // namespace ostrel::wireless
