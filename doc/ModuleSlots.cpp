/*
 * Describes the modules in one fixed table and answers which of them a document may use. Module
 * finds a row by slot and ModuleByCommand by menu command number. ModuleOffered then checks that
 * row against the document's type and picture size. The table is built once and only handed out as
 * const, so references and pointers to its rows stay valid while the program runs.
 */
#include "doc/ModuleSlots.h"

namespace {
// Makes a mask with one bit per document type: types 2 and 4 give 4 + 16 = 20. A second argument
// of 0 means there is none, so type 0 cannot be given there.
constexpr int Types(int a, int b = 0) { return (1 << a) | (b ? 1 << b : 0); }
constexpr int kStill = Types(kDocStill);
}  // namespace

const std::array<ModuleInfo, kModuleSlotCount>& ModuleTable() {
    using S = ModuleSlot;
    using R = SizeRule;
    // Module uses the slot's number as the index, so each row must stand at the position of its
    // slot; the slot written in the row is not checked. A missing row would still compile and
    // leave an empty entry at the end. Some menu texts and descriptions are null, so code that
    // shows them has to test for that.
    static const std::array<ModuleInfo, kModuleSlotCount> table = {{
        {S::Pcm, 32771, "&PCM", "PCM: ", "Open the Pulse Coded Modulation Module\nPCM Module", kStill, R::Any, false, false},
        {S::Dpcm, 32772, "&DPCM", "DPCM: ", "Open the Differential Pulse Coded Modulation Module\nDPCM Module", kStill, R::Any, false, false},
        {S::Subsampling, 32775, "S&ubsampling", "Subsampling: ", "Open the Subsampling Module\nSubsampling Module", kStill, R::PowerOfTwo, false, false},
        {S::Template, 32823, "&Template Example", "TEMPLATE: ", "Open the Template Module\nTemplate Module", kStill, R::Any, false, true},
        {S::VectorQuantization, 32784, "&Vector Quantization", "Vector Quantization: ", "Open the Vector Quantization Module\nVector Quantization Module", kStill, R::Even, false, false},
        {S::Fractal, 32786, "&Fractal Image Coding", "Fractal Image Coding: ", "Open the Fractal Image Coding Module\nFractal Image Coding Module", kStill, R::PowerOfTwo, false, false},
        {S::Dct, 32778, "&Discrete Cosine Transform", "Discrete Cosine Transform: ", "Open the Discrete Cosine Transform Module\nDiscrete Cosine Transform Module", kStill, R::Even, false, true},
        {S::Jpeg, 32789, "DCT Coding: &JPEG", "JPEG: ", "Open the JPEG Module\nJPEG Module", kStill, R::Any, false, false},
        {S::Subband, 32777, "&Subband Coding", "Subband Coding: ", "Open the Subband Coding Module\nSubband Coding Module", kStill, R::Even, false, false},
        {S::Spiht, 32815, "Wavelet Coding: SPI&HT (Disabled)", "SPIHT (DISABLED): ", "Open the SPIHT Module (Disabled)\nSPIHT Module (Disabled)", kStill, R::Any, false, true},
        {S::Ezw, 32816, "Wavelet Coding: &EZW (Disabled)", "EZW (DISABLED): ", "Open the EZW Module (Disabled)\nEZW Module (Disabled)", kStill, R::PowerOfTwo, true, true},
        {S::Jpeg2000, 32817, "Wavelet Coding: JPEG&2000 (Disabled)", "JPEG2000 (DISABLED): ", "Open the JPEG2000 Module (Disabled)\nJPEG2000 Module (Disabled)", kStill, R::Any, false, true},
        {S::Segmentation, 300, "Morphological Segmentation", "Morphlogical Segmentation: ", "Open the Morphological Segmentation Module\nSegmentation Module", kStill, R::Any, true, true},
        {S::Watermark, 32836, "Watermark workspace", "Watermarking ", "Open the Watermarking Workspace\nWatermark Workspace", kStill, R::Any, false, false},
        {S::Noise, 32842, "Noise Addition", "Noise Addition:", nullptr, kStill, R::Any, false, false},
        {S::VideoPlayer, 32803, "Video &Player", "Video Player: ", "Open Video Player Module\nVideo Player Module", Types(kDocBmpSequence, kDocYuv), R::Any, false, true},
        {S::MotionEstimation, 32793, "Motion &Estimation", "Motion Estimation: ", "Open Motion Estimation Module\nMotion Estimation Module", Types(kDocBmpSequence, kDocYuv), R::Even, false, true},
        {S::MpegEncoder, 32805, "Mpeg-1/2 &Encoder", "Mpeg 1/2 Encoder: ", "Open the Mpeg 1/2 Video Encoder Module\nMpeg Encoder Module", Types(kDocYuv), R::Any, false, true},
        {S::MpegDecoder, 32797, "Mpeg-1/2 &Decoder", "Mpeg 1/2 Decoder: ", "Open the Mpeg 1/2 Video Decoder Module\nMpeg Decoder Module", Types(kDocMpeg), R::Any, false, false},
        {S::H264Encoder, 32825, "H.264 &Encoder", "H.264 Encoder :", "Open the H.264 Video Encoder Module\nH.264 Encoder Module", Types(kDocYuv), R::Any, true, true},
        {S::H264Decoder, 32827, "H.264 &Decoder", "H.264 Decoder :", "Open the H.264 Video Decoder Module\nH.264 Decoder Module", Types(kDocH264), R::Any, false, true},
        {S::Resize, 32835, nullptr, "Resize ", nullptr, kStill, R::Any, false, false},
        {S::DctWatermark, 32838, nullptr, "DCT Watermarking ", nullptr, kStill, R::Any, false, false},
        {S::WaveletWatermark, 32840, nullptr, "Wavelets watermarking ", nullptr, kStill, R::Any, false, false},
        {S::GaussNoise, 32843, nullptr, "Gaussian noise ", nullptr, kStill, R::Any, false, false},
    }};
    return table;
}

// There is no range check, so the slot must be one of the table's own.
const ModuleInfo& Module(ModuleSlot slot) { return ModuleTable()[static_cast<int>(slot)]; }

// Command numbers follow neither the slot order nor a gapless range, so the rows are searched one
// by one. The first match wins, and an unknown number gives null.
const ModuleInfo* ModuleByCommand(int commandId) {
    for (const ModuleInfo& m : ModuleTable())
        if (m.commandId == commandId) return &m;
    return nullptr;
}

// A power of two has a single bit set, which n - 1 clears: 256 & 255 is 0, while 96 & 95 is 64.
// Zero would pass the bit test, so n > 0 excludes it.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

bool ModuleOffered(const ModuleInfo& module, int documentType, int width, int height) {
    // The range test comes first because shifting by a negative count or by more than 31 is
    // undefined. A document of type 4 tests bit 16, which is set in the mask 20. No row has bit 0
    // set, so a document of type 0 is offered nothing.
    if (documentType < 0 || documentType > 31 || !(module.documentTypes & (1 << documentType))) return false;
    switch (module.size) {
        case SizeRule::Even: return width % 2 == 0 && height % 2 == 0;
        // The sides are tested separately and need not be equal: 512x256 passes, while 352x288
        // fails here but passes as Even.
        case SizeRule::PowerOfTwo: return IsPowerOfTwo(width) && IsPowerOfTwo(height);
        case SizeRule::Any: break;
    }
    return true;
}
