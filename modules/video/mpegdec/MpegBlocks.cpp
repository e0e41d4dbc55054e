// The block layer: DC differentials, run/level codes, inverse quantisation
// of both standards, and adding a block into the frame being decoded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "modules/video/mpegdec/MpegDecoder.h"
#include "modules/video/mpegdec/MpegTables.h"
#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::mpegdec {

namespace {

inline int Saturate(int v) { return std::clamp(v, -2048, 2047); }

// The next coefficient code of a table: run/level/length, or length 0.
inline DctEntry LookUp(uint32_t next16, const DctEntry* shortTable, const DctEntry* longTable) {
    return next16 >= 512 ? shortTable[next16 >> 6] : longTable[next16];
}

}  // namespace

int CMpegDecoder::DcDifferential(int comp) {
    const MpegVlcTables& t = VlcTables();
    const VlcEntry e = comp < 4 ? t.dcSizeLuma[peekbits(9)] : t.dcSizeChroma[peekbits(10)];
    if (!e.length) {
        Fault("invalid dct_dc_size code");
        return 0;
    }
    skipbits(e.length);
    const int size = e.value;
    if (size == 0) return 0;
    const int bits = static_cast<int>(getbits(size));
    return bits >= (1 << (size - 1)) ? bits : bits - (1 << size) + 1;
}

namespace {

// End of an MPEG-2 block: mismatch control. Every value is saturated as it
// is written, so the sum's parity is that of the values written.
template <bool kMpeg2>
inline uint64_t Finish(int16_t* bp, uint64_t written, int parity) {
    if (kMpeg2 && (parity & 1) == 0) {
        bp[63] = static_cast<int16_t>(bp[63] ^ 1);
        written |= uint64_t{1} << 63;
    }
    return written;
}

// A coefficient decoder's fault: its line on standard error, and the same
// text as the fault's description.
void CoefficientFault(CMpegDecoder& d, const char* format, const char* routine) {
    char text[96];
    std::snprintf(text, sizeof text, format, routine);
    std::fprintf(stderr, "%s\n", text);
    d.Fault(text);
}

// The reader's reservoir in registers for the length of a block: the same
// steps as skipbits and Refill, so refills (and with them the system layer)
// happen at the very same points of the stream.
class LocalBits {
public:
    explicit LocalBits(CMpegDecoder& d) : d_(d), ld_(d.cur), buf_(ld_->bitbuf), count_(ld_->bitcount) {}
    uint64_t Word() const { return buf_; }  // the next bits, left-aligned; at least 25 valid
    uint32_t Peek(int n) const { return static_cast<uint32_t>(buf_ >> (64 - n)); }  // n from 1 to 32
    void Skip(int n) {  // n from 1 to 32
        buf_ <<= n;
        count_ -= n;
        if (count_ <= 24) Refill();
    }
    // A code and its sign bit if it has one: one shift when no refill
    // falls between them, else the two steps as they would be read one at
    // a time.
    void SkipCode(int length, bool withSign) {
        if (count_ - length > 24) {
            buf_ <<= length;
            count_ -= length;
            return;
        }
        if (withSign) {
            Skip(length - 1);
            Skip(1);
        } else {
            Skip(length);
        }
    }
    uint32_t Get(int n) {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    void Store() {  // before anything that reads through the decoder
        ld_->bitbuf = buf_;
        ld_->bitcount = count_;
    }

private:
    void Refill() {
        if (RefillFromBlock(ld_->rdbuf, ld_->rdptr, d_.WordLimit(), buf_, count_)) return;
        Store();
        d_.Refill();
        buf_ = ld_->bitbuf;
        count_ = ld_->bitcount;
    }
    CMpegDecoder& d_;
    MpegLayer* ld_;
    uint64_t buf_;
    int count_;
};

// The run/level codes of one block from index `first` up to end of block,
// inverse quantised into bp (all zero but bp[0]): MPEG-1 rules (escape with
// 8- or 16-bit level, odd values toward zero) or MPEG-2 rules (12-bit
// escape, then mismatch control). An invalid code, an invalid MPEG-2
// escape or a run past the block sets `fault` after the routine's
// standard-error line. Returns the raster positions written (bit j for
// position j, bp[0] included). Codes of up to 10 bits come with their sign
// from one look-up on the next 11 bits.
template <bool kMpeg2, bool kIntra>
uint64_t ReadCoefficients(CMpegDecoder& d, int16_t* bp, int first, const int* matrix, const uint8_t* scan,
                          const DctFastEntry* fast, const DctEntry* shortTable, const DctEntry* longTable,
                          const char* routine) {
    const int q = d.cur->quantizer_scale;
    LocalBits bits(d);
    uint64_t written = 1;  // bp[0]
    int parity = bp[0];    // of the block's sum, for mismatch control
    for (int i = first;; ++i) {
        DctFastEntry f = fast[bits.Word() >> 53];
        if (!kIntra && i == 0 && (bits.Word() >> 63))  // a non-intra block's first coefficient "1"
            f = {0, 1, 2, static_cast<uint8_t>((bits.Word() >> 62) & 1)};
        int run, level;
        bool negative;
        if (f.length) {
            // End of block goes on as a run of 64, out of the block.
            bits.SkipCode(f.length, f.run != kDctEob);
            run = f.run;
            level = f.level;
            negative = f.negative != 0;
        } else {
            const DctEntry e = LookUp(bits.Peek(16), shortTable, longTable);
            if (!e.length) {
                bits.Store();
                CoefficientFault(d, "invalid Huffman code in %s()", routine);
                return written;
            }
            bits.Skip(e.length);
            if (e.run == kDctEob) break;
            if (e.run != kDctEscape) {
                run = e.run;
                level = e.level;
                negative = bits.Get(1) != 0;
            } else if (kMpeg2) {
                run = static_cast<int>(bits.Get(6));
                const int value = static_cast<int>(bits.Get(12));
                if ((value & 2047) == 0) {
                    bits.Store();
                    CoefficientFault(d, "invalid signed_level (escape) in %s()", routine);
                    return written;
                }
                negative = value >= 2048;
                level = negative ? 4096 - value : value;
            } else {
                run = static_cast<int>(bits.Get(6));
                level = static_cast<int>(bits.Get(8));
                if (level == 0)
                    level = static_cast<int>(bits.Get(8));
                else if (level == 128)
                    level = static_cast<int>(bits.Get(8)) - 256;
                else if (level > 128)
                    level -= 256;
                negative = level < 0;
                level = std::abs(level);
            }
        }
        i += run;
        if (i >= 64) {
            if (run == kDctEob) break;
            bits.Store();
            CoefficientFault(d, "invalid Huffman code in %s()", routine);
            return written;
        }
        const int j = scan[i];
        int v;
        if (kMpeg2) {
            v = kIntra ? (level * q * matrix[j]) >> 4 : (((level * 2) + 1) * q * matrix[j]) >> 5;
        } else {
            v = kIntra ? (level * q * matrix[j]) >> 3 : (((level * 2) + 1) * q * matrix[j]) >> 4;
            if (v != 0) v = (v - 1) | 1;
        }
        const int value = Saturate(negative ? -v : v);
        bp[j] = static_cast<int16_t>(value);
        written |= uint64_t{1} << j;
        parity ^= value;
    }
    bits.Store();
    return Finish<kMpeg2>(bp, written, parity);
}

}  // namespace

void CMpegDecoder::getintrablock(int comp, int dc_pred[3]) {
    MpegLayer* ld = cur;
    const MpegVlcTables& t = VlcTables();
    int16_t* bp = ld->block[comp];
    const int cc = comp < 4 ? 0 : (comp & 1) + 1;
    const int diff = DcDifferential(comp);
    if (fault) return;
    dc_pred[cc] = std::clamp(dc_pred[cc] + diff, -4096, 4096);
    bp[0] = static_cast<int16_t>(Saturate(dc_pred[cc] * 8));
    block_mask_[comp] = ReadCoefficients<false, true>(*this, bp, 1, ld->intra_q, kZigZag, t.dctZeroFast,
                                                      t.dctZeroShort, t.dctZeroLong, "getintrablock");
}

void CMpegDecoder::getinterblock(int comp) {
    MpegLayer* ld = cur;
    const MpegVlcTables& t = VlcTables();
    block_mask_[comp] = ReadCoefficients<false, false>(*this, ld->block[comp], 0, ld->nonintra_q, kZigZag,
                                                       t.dctZeroFast, t.dctZeroShort, t.dctZeroLong,
                                                       "getinterblock");
}

void CMpegDecoder::getmpg2intrablock(int comp, int dc_pred[3]) {
    MpegLayer* ld = cur;
    const MpegVlcTables& t = VlcTables();
    int16_t* bp = ld->block[comp];
    const int cc = comp < 4 ? 0 : (comp & 1) + 1;
    const int diff = DcDifferential(comp);
    if (fault) return;
    // A damaged stream can drive the predictor anywhere; the sample stays bounded.
    dc_pred[cc] = std::clamp(dc_pred[cc] + diff, -4096, 4096);
    bp[0] = static_cast<int16_t>(Saturate(dc_pred[cc] * (1 << (3 - intra_dc_precision))));
    const int* matrix = (comp < 4 || chroma_format == kChroma420) ? ld->intra_q : ld->chroma_intra_q;
    block_mask_[comp] = ReadCoefficients<true, true>(
        *this, bp, 1, matrix, ld->alternate_scan ? kAlternateScan : kZigZag,
        intra_vlc_format ? t.dctOneFast : t.dctZeroFast, intra_vlc_format ? t.dctOneShort : t.dctZeroShort,
        intra_vlc_format ? t.dctOneLong : t.dctZeroLong, "getmpg2intrablock");
}

void CMpegDecoder::getmpg2interblock(int comp) {
    MpegLayer* ld = cur;
    const MpegVlcTables& t = VlcTables();
    int16_t* bp = ld->block[comp];
    const int* matrix = (comp < 4 || chroma_format == kChroma420) ? ld->nonintra_q : ld->chroma_nonintra_q;
    block_mask_[comp] = ReadCoefficients<true, false>(*this, bp, 0, matrix,
                                                      ld->alternate_scan ? kAlternateScan : kZigZag,
                                                      t.dctZeroFast, t.dctZeroShort, t.dctZeroLong,
                                                      "getmpg2interblock");
}

// Writes block `comp` of the macroblock at (bx, by) into the frame being
// decoded, by output mode: intra blocks as value + 128; non-intra blocks on
// top of the prediction (mode 0), as the prediction alone (mode 1) or as
// the residual around 128 (mode 2). An uncoded block adds zeros.
void CMpegDecoder::AddBlock(int comp, int bx, int by, int dctType, bool intra, bool coded) {
    if (!coded && !intra && output_mode != kOutputDifference) return;  // adding zeros to the prediction
    MpegLayer* ld = cur;
    int16_t* bp = ld->block[comp];
    const bool frame = picture_structure == kFramePicture;
    uint8_t* dst;
    int stride;  // between the block's lines
    if (comp < 4) {
        const int width = coded_width;
        const int x = bx + ((comp & 1) << 3);
        if (!frame) {
            stride = 2 * width;
            dst = curframe[0] + static_cast<size_t>(stride) * (by + ((comp & 2) << 2)) + x;
        } else if (dctType) {
            stride = 2 * width;
            dst = curframe[0] + static_cast<size_t>(width) * (by + ((comp & 2) >> 1)) + x;
        } else {
            stride = width;
            dst = curframe[0] + static_cast<size_t>(width) * (by + ((comp & 2) << 2)) + x;
        }
    } else {
        const int cc = (comp & 1) + 1;
        const int width = chroma_width;
        const int x = (chroma_format != kChroma444 ? bx >> 1 : bx) + (comp & 8);
        const int y = chroma_format == kChroma420 ? by >> 1 : by;
        if (!frame) {
            stride = 2 * width;
            dst = curframe[cc] + static_cast<size_t>(stride) * (y + ((comp & 2) << 2)) + x;
        } else if (dctType && chroma_format != kChroma420) {
            stride = 2 * width;
            dst = curframe[cc] + static_cast<size_t>(width) * (y + ((comp & 2) >> 1)) + x;
        } else {
            stride = width;
            dst = curframe[cc] + static_cast<size_t>(width) * (y + ((comp & 2) << 2)) + x;
        }
    }
    if (!coded) {
        // Mode 2, uncoded non-intra block: a zero residual shows as grey.
        for (int r = 0; r < 8; ++r, dst += stride)
            for (int c = 0; c < 8; ++c) dst[c] = 128;
        return;
    }
    const dsp::CodecKernels& k = dsp::Kernels();
    if (!mpgdec_sparse_idct(bp, block_mask_[comp])) k.mpegIdct(bp);
    if (intra || output_mode == kOutputDifference)
        k.mpegPutBlock(dst, stride, bp);
    else if (output_mode == kOutputDecoded)
        k.mpegAddBlock(dst, stride, bp);
    // Mode 1 keeps the prediction: the residual is dropped.
}

}  // namespace ostrel::mpegdec
