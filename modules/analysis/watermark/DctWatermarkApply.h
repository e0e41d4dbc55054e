#pragma once
// The DCT watermarking dialog's Embed and Recover: the DCT technique alone,
// the signature size for reading from the Size page, the difference shown
// with the multiplier 255. Embed writes the marked picture back into the
// start picture, so later runs (and other modules) work on it.
#include <string>

#include "modules/analysis/watermark/WatermarkWorkspace.h"

class CDib;

struct DctDialogState {
    int k1 = 0, k2 = 0, k3 = 0;                  // the dialog sets them from its Key page
    int row1 = 2, col1 = 3, row2 = 3, col2 = 1;  // the coefficient pair
    double difference = 0.1;                     // as the Difference page shows it
    int signatureWidth = 4, signatureHeight = 4;  // read by Recover; set by the Size page
    const CDib* signature = nullptr;             // the loaded signature (the dialog owns it), or none
    std::string report;                          // the report box's text
};

inline constexpr const char* kDctSignatureTooLarge = "Signature image size is too large !";

// "Watermarked image", "Signature", "Difference for Embeding" and the PSNR
// report; a refusal shows its message and no window. From the signature
// check on, the start picture becomes a copy of result 1 in every case.
WatermarkRun DctWatermarkEmbed(DctDialogState& state, CDib& start, CDib& result1, CDib& result2, CDib& result3);
// The signature of the Size page's size read from the start picture
// ("Watermark image", 255 or 0 per pixel); with a loaded signature also
// "Signature" and "Difference for Recovering", else results 2 and 3 close.
WatermarkRun DctWatermarkRecover(const DctDialogState& state, WatermarkPictures pictures);
