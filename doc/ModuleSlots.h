#pragma once
// The 25 module dialogs a document can open: one slot each, with the
// command that opens it, its menu text, its caption, and when it is offered.
#include <array>
#include <string>

class CDib;

enum class ModuleSlot {
    Pcm, Dpcm, Subsampling, Template, VectorQuantization, Fractal, Dct, Jpeg, Subband, Spiht, Ezw,
    Jpeg2000, Segmentation, Watermark, Noise, VideoPlayer, MotionEstimation, MpegEncoder, MpegDecoder,
    H264Encoder, H264Decoder, Resize, DctWatermark, WaveletWatermark, GaussNoise,
};
inline constexpr int kModuleSlotCount = 25;

// Document types.
inline constexpr int kDocNone = 0;
inline constexpr int kDocStill = 1;
inline constexpr int kDocBmpSequence = 2;
inline constexpr int kDocMpeg = 3;
inline constexpr int kDocYuv = 4;
inline constexpr int kDocH264 = 5;

enum class SizeRule { Any, Even, PowerOfTwo };

struct ModuleInfo {
    ModuleSlot slot;
    int commandId;
    const char* menuText;   // nullptr: offered by no menu
    const char* caption;    // the dialog's caption before the picture's name
    const char* prompt;     // status-bar prompt, tool tip after "\n"; nullptr: none
    int documentTypes;      // bit t set: offered for document type t
    SizeRule size;          // rule for the start image's width and height
    bool documentFirst;     // the document is stored in the dialog before its window exists
    bool adaptMessage;      // the dialog is sent kMsgAdaptToPicture after its caption
};

const std::array<ModuleInfo, kModuleSlotCount>& ModuleTable();
const ModuleInfo& Module(ModuleSlot slot);
const ModuleInfo* ModuleByCommand(int commandId);

bool IsPowerOfTwo(int n);
// Whether a document of this type and start-image size offers the module.
bool ModuleOffered(const ModuleInfo& module, int documentType, int width, int height);
