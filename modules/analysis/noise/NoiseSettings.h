#pragma once
// The noise module's parameters: the kind of noise and the two pages'
// values. Each field is defined once, by the text its page opens with and
// the value an unreadable text falls back to; the dialogs start from
// what their pages show.
inline constexpr int kNoiseUniform = 0;
inline constexpr int kNoiseGaussian = 1;

struct NoiseField {
    const char* initialText;  // what the page's edit box shows on opening
    float fallback;           // the value of a text ParseFloat does not accept
};

inline constexpr NoiseField kNoiseLow{"-1.0", -1.0f};
inline constexpr NoiseField kNoiseHigh{"1.0", 1.0f};
inline constexpr NoiseField kNoiseMean{"0.0", 0.0f};
inline constexpr NoiseField kNoiseStdDev{"1.0", 1.0f};

// The page texts read as the dialogs read them.
float ReadNoiseField(const NoiseField& field, const char* text);

struct NoiseSettings {
    int kind = kNoiseUniform;  // the kind of the page edited last
    float low = ReadNoiseField(kNoiseLow, kNoiseLow.initialText);
    float high = ReadNoiseField(kNoiseHigh, kNoiseHigh.initialText);
    float mean = ReadNoiseField(kNoiseMean, kNoiseMean.initialText);
    float stdDev = ReadNoiseField(kNoiseStdDev, kNoiseStdDev.initialText);
};

// The library's seed before every call: equal settings give equal noise.
inline constexpr unsigned kNoiseSeed = 7437438;

inline constexpr const char* kUniformNoiseTitle = "Noised image";
inline constexpr const char* kGaussianNoiseTitle = "Noised image ";  // the trailing blank is the window's
