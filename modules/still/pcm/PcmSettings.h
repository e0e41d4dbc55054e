#pragma once
// The four settings of a PCM run, as the dialog keeps them (pending and
// applied) and as the core uses them.

struct PcmSettings {
    int bits = 1;                 // b: 2^b levels, 1..7
    float ditherStep = 0.0f;      // s in quantizer steps: 0 (none), 0.75, 1.0, 1.5 or 2.0
    float errorProbability = 0.0f;  // p: 0 (no channel), 0.005, 0.001, 0.0005 or 0.0001
    int subtractDither = 0;       // 1: the dither is subtracted after decoding
};

// What a run measured, for the report and the information summary.
struct PcmFigures {
    int levels = 0;  // L = 2^b
    int step = 0;    // quantizer step 256 / L
    float rate = 0;  // coded bits per pixel
    float mse = 0;
    float snr = 0;
    float psnr = 0;
    bool infinite = false;  // MSE below 1e-10: SNR and PSNR print "Infinite"
};
