#pragma once
// The parameters of a SPIHT coding run as the dialog collects them. No coder
// uses them: the module is a front end only.
struct SpihtParameters {
    float encoderRate = 0.5f;  // bits per pixel
    int smoothing = 0;         // 0 .. 7
    float decoderRate = 0.5f;  // never above the encoder rate
};
