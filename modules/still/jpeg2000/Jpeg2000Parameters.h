#pragma once
// The parameters of a JPEG2000 coding run as the dialog collects them, with
// the values it holds when it opens. No coder uses them: the module is a
// front end only.

// The encoding rate that stands for lossless coding.
inline constexpr float kJpeg2000LosslessRate = 100.0f;
// A decoding rate that is not in use.
inline constexpr float kJpeg2000NoRate = -1.0f;

// How the decoder is told where to stop.
inline constexpr int kDecodeByRate = 1;
inline constexpr int kDecodeByParsing = 2;

struct Jpeg2000Parameters {
    float encodingRate = 0.5f;         // bits per pixel; kJpeg2000LosslessRate while lossless
    int levels = 4;                    // decomposition levels
    bool filterBank = false;           // perfect reconstruction filter bank
    bool lossless = false;             // lossless quantization
    bool snrLayers = false;
    int codeBlock = 32;
    bool tiling = false;
    int tileSize = 64;
    bool visualWeighting = false;      // exponential visual weighting
    float exponent = 0.5f;
    bool boosting = false;             // circular-region boosting
    float boostRadius = 0.5f;
    int boostFactor = 5;
    float decodingRate = 0.5f;
    float rateByRate = 0.5f;           // rate for decoding by rate
    float rateByParsing = kJpeg2000NoRate;  // rate for decoding by parsing
    int spatialScaling = 0;            // 0 off; 1 .. 3 for factors 2, 4, 8
};
