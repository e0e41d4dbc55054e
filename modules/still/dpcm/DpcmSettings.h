#pragma once
// The settings of a DPCM run, as the dialog keeps them (pending and
// applied), the rule that ties the level count to the bit count, and what a
// run measured.

struct DpcmSettings {
    int model = 3;                  // prediction model 1..4 (W; W,N; W,N,NW; W,N,NW,NE)
    int bits = 2;                   // b: code words of b bits, 1..6
    int levels = 4;                 // L: 2^b - 1 or 2^b (2 for b = 1)
    float errorProbability = 0.0f;  // p: 0 (no channel), 0.005, 0.001, 0.0005 or 0.0001
};

// L for a bit count and the checked Levels button (0 the first, 2^b - 1;
// 1 the second, 2^b). b = 1 always gives 2; a b outside 1..6 is taken as
// the nearest of them.
int DpcmLevelCount(int bits, int levelsButton);

// What one run measured, for the report and the information texts.
struct DpcmFigures {
    int levels = 0;
    float mean = 0;
    float variance = 0;                // sigma^2 of the start picture
    float normalized[5][5] = {};       // r[k][l] / sigma^2, k and l in -2..2 (index + 2)
    float coef[4] = {0, 0, 0, 0};      // a_NW, a_N, a_NE, a_W
    float errorVariance = 0;           // sigma_e^2, never below 0
    float rate = 0;                    // coded bits per pixel (b)
    float entropy = 0;                 // of the quantizer's level probabilities
    float mse = 0, snr = 0, psnr = 0;
    bool infinite = false;             // MSE below 1e-10: SNR and PSNR print "Infinite"

    // A constant picture (sigma^2 = 0) has no normalised matrix and no gain.
    bool Normalizable() const { return variance > 0.0f; }
};
