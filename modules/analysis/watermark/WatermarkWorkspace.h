#pragma once
// The watermarking workspace's LSB, DCT and wavelet operations without a window:
// each works on the document's pictures and the workspace's values, shows
// its messages and returns the run record whose report, titles and shown
// windows the dialog displays (ShowModuleRun). A refused operation returns
// a Failed run after its message and changes no result window.
#include <string>

#include "imaging/Dib.h"
#include "modules/common/ModuleRun.h"

// The workspace's values and what the embeddings leave behind.
struct WatermarkWorkspace {
    int k1 = 0, k2 = 0, k3 = 0;  // the dialog sets them from its Key page
    int multiplier = 1;          // of the difference images: 1, 3, 7, ... 255
    int row1 = 2, col1 = 3, row2 = 3, col2 = 1;  // the DCT coefficient pair
    double difference = 0.1;     // DCT difference, wavelet strength
    const CDib* signature = nullptr;  // the loaded signature (the dialog owns it), or none
    int signatureWidth = 4, signatureHeight = 4;  // of the last loaded signature
    std::string report;          // the report box's text
    CDib keptImage;              // result image 1 of the last embedding
    bool embedded = false;       // set by every embedding, never cleared
};

// The document's start picture and result pictures 1 to 3.
struct WatermarkPictures {
    const CDib& start;
    CDib& result1;
    CDib& result2;
    CDib& result3;
};

using WatermarkRun = ostrel::ModuleRun<>;

inline constexpr const char* kWatermarkErrorCaption = "Error";

// Recover's first step: result image 1 becomes the kept image once an
// embedding was done, else the start picture.
void CopyImageToRecover(const WatermarkWorkspace& workspace, WatermarkPictures pictures);

// Embedding marks a copy of the start picture; every embedding past the
// signature check keeps result image 1 and sets the embedded flag, also
// when it was refused. Recovery reads result image 1, which
// CopyImageToRecover has filled.
WatermarkRun LsbEmbed(WatermarkWorkspace& workspace, WatermarkPictures pictures);
WatermarkRun LsbRecover(const WatermarkWorkspace& workspace, WatermarkPictures pictures);
WatermarkRun DctEmbed(WatermarkWorkspace& workspace, WatermarkPictures pictures);
WatermarkRun DctRecover(const WatermarkWorkspace& workspace, WatermarkPictures pictures);
// The wavelet mark needs no signature: the marked picture
// ("WAVELET Watermarked image") and the difference ("Difference for WAVELET
// embeding") in results 1 and 2, result 3 closed; a refused picture shows
// "Check image sizes !" and no window.
WatermarkRun WaveletEmbed(WatermarkWorkspace& workspace, WatermarkPictures pictures);
// Whether result image 1 carries the key's mark, as a message; no window
// changes.
WatermarkRun WaveletDetect(const WatermarkWorkspace& workspace, WatermarkPictures pictures);
