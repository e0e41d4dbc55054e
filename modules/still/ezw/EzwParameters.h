#pragma once
// The parameters of an EZW coding run as the dialog collects them. No coder
// uses them: the module is a front end only.
#include <algorithm>

struct EzwParameters {
    int levels = 3;            // decomposition levels, 1 .. 8 (the Levels page's number minus 1)
    float encoderRate = 0.5f;  // bits per pixel
    float decoderRate = 0.5f;  // never above the encoder rate
};

// Whether the Levels page offers its button "number" (2 .. 9) for a picture
// of this size: "7", "8" and "9" need a smaller side above 128, 256 and 512.
inline bool EzwLevelOffered(int number, int width, int height) {
    const int side = std::min(width, height);
    if (number == 7) return side >= 129;
    if (number == 8) return side >= 257;
    if (number == 9) return side >= 513;
    return true;
}
