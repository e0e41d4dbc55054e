#pragma once
// The six settings of a fractal run, as the dialog keeps them (pending and
// last run) and as the module's Apply uses them.

struct FractalSettings {
    int minBlock = 4;
    int maxBlock = 16;
    int threshold = 8;   // largest rms error (grey levels) of an unsplit block
    int scaleBits = 4;
    int offsetBits = 6;
    int iterations = 8;  // decoder passes; 0 leaves the flat grey start

    // The five that the coded file depends on (not the iterations).
    bool SameEncoding(const FractalSettings& o) const {
        return minBlock == o.minBlock && maxBlock == o.maxBlock && threshold == o.threshold &&
               scaleBits == o.scaleBits && offsetBits == o.offsetBits;
    }
};

// The last run's settings before any run: no encoding matches them.
inline constexpr FractalSettings kFractalNoRun{-1, -1, -1, -1, -1, -1};

// What a run measured.
struct FractalFigures {
    bool encoded = false;       // the picture was coded in this run
    float bitRate = 0;          // bits per pixel (encoded runs)
    float fittingPercent = 0;   // percentage of fitting blocks (encoded runs)
    float mse = 0, snr = 0, psnr = 0;
    bool infinite = false;      // MSE below 1e-10
};

// The largest maximum block size (a power of two, 2..128) that a W x H
// picture takes: at most half its shorter side. 0 when none fits.
inline int FractalLargestMaxBlock(int width, int height) {
    const int limit = (width < height ? width : height) / 2;
    int largest = 0;
    for (int size = 2; size <= 128 && size <= limit; size *= 2) largest = size;
    return largest;
}

// The default block sizes for a picture: 16 and 4 when 16 fits, otherwise
// the largest maximum it takes and the smaller of 4 and that maximum.
inline void FractalDefaultBlocks(int width, int height, int* maxBlock, int* minBlock) {
    const int largest = FractalLargestMaxBlock(width, height);
    *maxBlock = 16;
    *minBlock = 4;
    if (largest >= 16 || largest == 0) return;
    *maxBlock = largest;
    *minBlock = largest < 4 ? largest : 4;
}
