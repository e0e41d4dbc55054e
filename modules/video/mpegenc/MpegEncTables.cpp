/*
 * Inverts prefix-code lookup tables, which lead from the upcoming bits to a value, into arrays
 * that lead from a value to its code and length. Build walks the decoder's tables through
 * ForEachCode or TakeDct and stores what they find; a value that no entry yields keeps length 0.
 * EncTables runs Build on its first call and then hands out the same read-only result.
 */
#include "modules/video/mpegenc/MpegEncTables.h"

#include "modules/video/mpegdec/MpegTables.h"
#include "modules/video/mpegenc/MpegEncoder.h"

namespace ostrel::mpegenc {

namespace {

using ostrel::mpegdec::DctEntry;
using ostrel::mpegdec::VlcEntry;

// Every (value, code) of a lookup table indexed by the next indexBits bits.
template <size_t N, typename F>
void ForEachCode(const VlcEntry (&table)[N], int indexBits, F&& take) {
    for (size_t i = 0; i < N; ++i) {
        const VlcEntry& e = table[i];
        if (e.length == 0) continue;
        // A code shorter than the index fills a run of entries, one for each setting of the bits
        // after it; the test below passes just the entry where those bits are zero. With 11 index
        // bits, the 3-bit code 4 fills 1024 to 1279 and is taken at 1024.
        const uint32_t code = static_cast<uint32_t>(i) >> (indexBits - e.length);
        if ((code << (indexBits - e.length)) == i) take(e.value, VlcCode{code, e.length});
    }
}

// Decoder macroblock_type flags to the encoder's.
int EncoderFlags(int d) {
    int f = 0;
    if (d & ostrel::mpegdec::kMbIntra) f |= MB_INTRA;
    if (d & ostrel::mpegdec::kMbPattern) f |= MB_PATTERN;
    if (d & ostrel::mpegdec::kMbBackward) f |= MB_BACKWARD;
    if (d & ostrel::mpegdec::kMbForward) f |= MB_FORWARD;
    if (d & ostrel::mpegdec::kMbQuant) f |= MB_QUANT;
    // At most 31, so the result fits the second index of mbType.
    return f;
}

void TakeDct(VlcCode (&out)[32][41], const DctEntry* table, size_t n, int indexBits) {
    for (size_t i = 0; i < n; ++i) {
        const DctEntry& e = table[i];
        // Run and level index out directly, so larger values must be dropped before the store.
        if (e.length == 0 || e.run > 31 || e.level == 0 || e.level > 40) continue;
        const uint32_t code = static_cast<uint32_t>(i) >> (indexBits - e.length);
        if ((code << (indexBits - e.length)) == i) out[e.run][e.level] = VlcCode{code, e.length};
    }
}

MpegEncTables Build() {
    const auto& d = ostrel::mpegdec::VlcTables();
    MpegEncTables t;
    ForEachCode(d.addressIncrement, 11, [&](int v, VlcCode c) {
        if (v >= 1 && v <= 33) t.addressIncrement[v] = c;
    });
    ForEachCode(d.mbTypeI, 2, [&](int v, VlcCode c) { t.mbType[I_TYPE][EncoderFlags(v)] = c; });
    ForEachCode(d.mbTypeP, 6, [&](int v, VlcCode c) { t.mbType[P_TYPE][EncoderFlags(v)] = c; });
    ForEachCode(d.mbTypeB, 6, [&](int v, VlcCode c) { t.mbType[B_TYPE][EncoderFlags(v)] = c; });
    ForEachCode(d.codedBlockPattern, 9, [&](int v, VlcCode c) {
        if (v >= 0 && v < 64) t.codedBlockPattern[v] = c;
    });
    ForEachCode(d.motionCode, 11, [&](int v, VlcCode c) {
        if (v >= -16 && v <= 16) t.motionCode[v + 16] = c;
    });
    ForEachCode(d.dcSizeLuma, 9, [&](int v, VlcCode c) {
        if (v >= 0 && v < 12) t.dcSizeLuma[v] = c;
    });
    ForEachCode(d.dcSizeChroma, 10, [&](int v, VlcCode c) {
        if (v >= 0 && v < 12) t.dcSizeChroma[v] = c;
    });
    // The long table has 512 entries for a 16-bit index, so it covers codes that begin with seven
    // zero bits.
    TakeDct(t.dct[0], d.dctZeroShort, 1024, 10);
    TakeDct(t.dct[0], d.dctZeroLong, 512, 16);
    TakeDct(t.dct[1], d.dctOneShort, 1024, 10);
    TakeDct(t.dct[1], d.dctOneLong, 512, 16);
    return t;
}

}  // namespace

const MpegEncTables& EncTables() {
    static const MpegEncTables tables = Build();
    return tables;
}

}  // namespace ostrel::mpegenc
