#pragma once
// The encoder's variable-length codes, (code, length) by value. They are
// read back from the decoder's lookup tables, so both sides share one copy
// of the codes as the standards print them.
#include <cstdint>

namespace ostrel::mpegenc {

struct VlcCode {
    uint32_t code = 0;
    int length = 0;  // 0: no code for this value
};

struct MpegEncTables {
    VlcCode addressIncrement[34];  // 1..33
    VlcCode mbType[4][32];         // [picture type][encoder macroblock_type flags]
    VlcCode codedBlockPattern[64];
    VlcCode motionCode[33];        // motion_code + 16, sign bit included
    VlcCode dcSizeLuma[12];
    VlcCode dcSizeChroma[12];
    VlcCode dct[2][32][41];        // [table][run][level], without the sign bit
};
const MpegEncTables& EncTables();

}  // namespace ostrel::mpegenc
