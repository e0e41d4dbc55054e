#pragma once
// The wavelet mark on a document's picture: the marking and the check that
// the workspace and the wavelet watermarking dialog share, and the wavelet
// dialog's Embed and Recover (detection). Both build the key over the
// technique's own grid (WaveletKeyGrid), so an odd-sized marked picture is
// detected too.
#include <string>

#include "modules/analysis/watermark/WatermarkTechnique.h"
#include "modules/analysis/watermark/WatermarkWorkspace.h"

class CDib;

struct WaveletMarking {
    ByteMatrix host;    // the picture's grey values
    ByteMatrix marked;  // of the host's size, unless refused
    bool refused = false;  // the technique refused the picture (smaller than 88 x 88)
};
// Marks the picture's grey values with the key's sequence at `strength`.
WaveletMarking WaveletMark(const CDib& picture, int k1, int k2, int k3, double strength);

enum class WaveletVerdict { Detected, NotDetected, Refused };
WaveletVerdict WaveletCheck(const CDib& picture, int k1, int k2, int k3);
// "The watermark was detected !" or "The watermark was NOT detected !"
// (title "Detection results"); "Check image sizes !" for a picture the
// technique refuses.
void ShowWaveletVerdict(WaveletVerdict verdict);

// The wavelet watermarking dialog's values.
struct WaveletDialogState {
    int k1 = 0, k2 = 0, k3 = 0;  // the dialog sets them from its Key page
    double alpha = 0.1;          // the strength, as the Alpha page shows it
    std::string info;            // the PSNR text of the last embedding
};

inline constexpr const char* kWaveletEmbeddingRefused = "Error embedding !";

// Marks a copy of the start picture into result 1 ("Watermarked image"),
// the difference (multiplier 255) into result 2 ("Difference"), and then
// makes the start picture a copy of result 1, also after a refusal (which
// shows "Error embedding !" and no window).
WatermarkRun WaveletWatermarkEmbed(WaveletDialogState& state, CDib& start, CDib& result1, CDib& result2);
// Result 1 becomes a copy of the start picture, which is checked for the
// key's mark; the verdict is a message, no window changes.
WatermarkRun WaveletWatermarkDetect(const WaveletDialogState& state, const CDib& start, CDib& result1);
