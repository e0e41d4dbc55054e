#include "ResidualBlock.h"

#include <algorithm>
#include <cstdlib>

namespace h264an {

ResidualTables::ResidualTables() {
    for (int i = 0; i < 4; ++i) token[i] = CoeffTokenTable(i);
    for (int i = 1; i < 16; ++i) totalZeros[i] = TotalZerosTable(i);
    for (int i = 1; i < 4; ++i) chromaDcTotalZeros[i] = ChromaDcTotalZerosTable(i);
    for (int i = 1; i < 8; ++i) runBefore[i] = RunBeforeTable(i);
}

const ResidualTables& ResidualTables::Get() {
    static const ResidualTables tables;
    return tables;
}

namespace {

constexpr int kNearTheEnd = -1;

// Levels whose whole code (level_prefix, its one and a suffix of
// suffixLength bits) lies in the next 8 bits, by suffixLength (0..6) and
// those bits: the level and the code's length; length 0 for longer codes.
// Most levels are small, so most take one lookup instead of a count of
// leading zeros and a string of tests.
struct ShortLevel {
    int8_t level;
    uint8_t length;
};
struct ShortLevels {
    ShortLevel at[7][256] = {};
    ShortLevels() {
        for (int suffixLength = 0; suffixLength <= 6; ++suffixLength)
            for (int b = 1; b < 256; ++b) {
                const int prefix = __builtin_clz(uint32_t(b)) - 24;
                const int length = prefix + 1 + suffixLength;
                if (length > 8) continue;  // prefix <= 7: no escape sizes here
                const int code = (prefix << suffixLength) + ((b >> (8 - length)) & ((1 << suffixLength) - 1));
                const int v = (code & 1) == 0 ? (code + 2) >> 1 : (-code - 1) >> 1;
                at[suffixLength][b] = {int8_t(v), uint8_t(length)};
            }
    }
};
const ShortLevels kShortLevels;

// The block read with a position of its own, one 32-bit look per code:
// where the next 32 bits lie before the end (below the reader's fast
// limit), every code and sign of the block can be taken from them without
// a bound check. Codes and values are checked as the checked reader checks
// them, in the same order, with the same errors. Returns kNearTheEnd, the
// reader left where it was, when a code starts past the fast limit or is
// a level escape of 16 or more prefix zeros (rare): the checked reader
// then reads the block.
int ReadFast(BitReader& r, const ResidualTables& t, int nC, int maxNumCoeff, int* level, int* index) {
    const uint8_t* const data = r.Data();
    const size_t limit = r.FastLimit();
    size_t p = r.Position();
    if (p >= limit) return kNearTheEnd;
    uint32_t bits = BitReader::Next32At(data, p);
    int tc, t1, length;
    if (nC >= 8) {
        const int v = int(bits >> 26);
        length = 6;
        if (v == 3) tc = 0, t1 = 0;
        else {
            tc = (v >> 2) + 1, t1 = v & 3;
            if (t1 > tc) ThrowAnalysisError("bad coeff_token");
        }
    } else {
        const uint32_t e = t.token[nC < 0 ? 3 : nC < 2 ? 0 : nC < 4 ? 1 : 2].Entry(bits >> 16);
        if (e == 0) ThrowAnalysisError("no such variable-length code");
        length = int(e >> 8), tc = int(e & 0xff) >> 2, t1 = int(e & 3);
    }
    if (tc > maxNumCoeff) ThrowAnalysisError("more coefficients than the block holds");
    if (tc == 0) {
        r.MoveTo(p + size_t(length));
        return 0;
    }
    // The trailing ones' signs follow the token in the same 32 bits (at most 16 + 3).
    if (t1 > 0) {
        const uint32_t signs = (bits << length) >> (32 - t1);
        for (int i = 0; i < t1; ++i) level[i] = (signs >> (t1 - 1 - i)) & 1 ? -1 : 1;
    }
    p += size_t(length + t1);

    int suffixLength = tc > 10 && t1 < 3 ? 1 : 0;
    for (int i = t1; i < tc; ++i) {
        if (p >= limit) return kNearTheEnd;
        bits = BitReader::Next32At(data, p);
        int v;
        if (const ShortLevel s = kShortLevels.at[suffixLength][bits >> 24]; s.length) {
            v = s.level;
            p += s.length;
        } else {
            const int prefix = bits ? __builtin_clz(bits) : 32;
            if (prefix > 15) return kNearTheEnd;
            // Prefix, its one and a suffix of at most 12 bits: within the 32.
            const int suffixSize = prefix == 14 && suffixLength == 0 ? 4 : prefix == 15 ? 12 : suffixLength;
            int code = prefix << suffixLength;
            if (suffixSize > 0) code += int((bits << (prefix + 1)) >> (32 - suffixSize));
            p += size_t(prefix + 1 + suffixSize);
            if (prefix == 15 && suffixLength == 0) code += 15;
            // |level| stays below 2600 here: no range check needed.
            v = (code & 1) == 0 ? (code + 2) >> 1 : (-code - 1) >> 1;
        }
        // With fewer than three trailing ones the first level's code is 2
        // higher: one more in size, same sign.
        if (i == t1 && t1 < 3) v += v > 0 ? 1 : -1;
        level[i] = v;
        if (suffixLength == 0) suffixLength = 1;
        if (suffixLength < 6 && std::abs(v) > (3 << (suffixLength - 1))) ++suffixLength;
    }

    int zerosLeft = 0;
    if (tc < maxNumCoeff) {
        if (p >= limit) return kNearTheEnd;
        const VlcTable& table = maxNumCoeff == 4 ? t.chromaDcTotalZeros[tc] : t.totalZeros[tc];
        const uint32_t e = table.Entry(BitReader::Next32At(data, p) >> 16);
        if (e == 0) ThrowAnalysisError("no such variable-length code");
        p += e >> 8;
        zerosLeft = int(e & 0xff);
        if (tc + zerosLeft > maxNumCoeff) ThrowAnalysisError("total_zeros out of range");
    }
    // The highest coefficient sits after all zeros; each run_before moves down.
    int at = tc - 1 + zerosLeft;
    int i = 0;
    for (; i < tc - 1 && zerosLeft > 0; ++i) {
        index[i] = at;
        if (p >= limit) return kNearTheEnd;
        const uint32_t e = t.runBefore[std::min(zerosLeft, 7)].Entry(BitReader::Next32At(data, p) >> 16);
        if (e == 0) ThrowAnalysisError("no such variable-length code");
        p += e >> 8;
        const int run = int(e & 0xff);
        if (run > zerosLeft) ThrowAnalysisError("run_before out of range");
        zerosLeft -= run;
        at -= run + 1;
    }
    // The rest sit next to each other.
    for (; i < tc; ++i) index[i] = at--;
    r.MoveTo(p);
    return tc;
}

}  // namespace

int ReadResidualBlock(BitReader& r, const ResidualTables& t, int nC, int maxNumCoeff, int* level, int* index) {
    const int tc = ReadFast(r, t, nC, maxNumCoeff, level, index);
    return tc != kNearTheEnd ? tc : ReadResidualBlockChecked(r, t, nC, maxNumCoeff, level, index);
}

int ReadResidualBlockChecked(BitReader& r, const ResidualTables& t, int nC, int maxNumCoeff, int* level, int* index) {
    int tc, t1;
    if (nC >= 8) {
        const int v = int(r.U(6));
        if (v == 3) tc = 0, t1 = 0;
        else {
            tc = (v >> 2) + 1, t1 = v & 3;
            if (t1 > tc) ThrowAnalysisError("bad coeff_token");
        }
    } else {
        const int token = t.token[nC < 0 ? 3 : nC < 2 ? 0 : nC < 4 ? 1 : 2].Read(r);
        tc = token >> 2, t1 = token & 3;
    }
    if (tc > maxNumCoeff) ThrowAnalysisError("more coefficients than the block holds");
    if (tc == 0) return 0;
    if (t1 > 0) {
        const uint32_t signs = r.U(t1);  // trailing ones, one sign bit each
        for (int i = 0; i < t1; ++i) level[i] = (signs >> (t1 - 1 - i)) & 1 ? -1 : 1;
    }
    int suffixLength = tc > 10 && t1 < 3 ? 1 : 0;
    for (int i = t1; i < tc; ++i) {
        const int prefix = r.LeadingZerosAndOne("level_prefix too long");
        const int suffixSize = prefix == 14 && suffixLength == 0 ? 4 : prefix >= 15 ? prefix - 3 : suffixLength;
        // prefix <= 31 keeps code below 2^30.
        int code = (std::min(15, prefix) << suffixLength) + (suffixSize > 0 ? int(r.U(suffixSize)) : 0);
        if (prefix >= 15 && suffixLength == 0) code += 15;
        if (prefix >= 16) code += (1 << (prefix - 3)) - 4096;
        if (i == t1 && t1 < 3) code += 2;
        const int v = (code & 1) == 0 ? (code + 2) >> 1 : (-code - 1) >> 1;
        if (v < -32768 || v > 32767) ThrowAnalysisError("coefficient level out of range");
        level[i] = v;
        if (suffixLength == 0) suffixLength = 1;
        if (std::abs(level[i]) > (3 << (suffixLength - 1)) && suffixLength < 6) ++suffixLength;
    }
    int zerosLeft = 0;
    if (tc < maxNumCoeff) {
        zerosLeft = (maxNumCoeff == 4 ? t.chromaDcTotalZeros[tc] : t.totalZeros[tc]).Read(r);
        if (tc + zerosLeft > maxNumCoeff) ThrowAnalysisError("total_zeros out of range");
    }
    // The highest coefficient sits after all zeros; each run_before moves down.
    int pos = tc - 1 + zerosLeft;
    for (int i = 0; i < tc; ++i) {
        index[i] = pos;
        if (i == tc - 1 || zerosLeft == 0) {
            --pos;
            continue;
        }
        const int run = t.runBefore[std::min(zerosLeft, 7)].Read(r);
        if (run > zerosLeft) ThrowAnalysisError("run_before out of range");
        zerosLeft -= run;
        pos -= run + 1;
    }
    return tc;
}

}  // namespace h264an
