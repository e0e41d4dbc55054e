#pragma once
// Codebook design: for every rate of a range, the codevectors are trained
// on the blocks of one grey picture by repeated nearest-codevector passes
// (each codevector becomes the mean of its members; empty ones are spread
// evenly over 0..255), and all of them are written into one codebook image.
#include <functional>
#include <string>

#include "imaging/LumImage.h"

class CImageHolder;

inline constexpr int kVqConstantStart = 1;  // codevector k starts at (255/K)(k + 1/2)
inline constexpr int kVqRandomStart = 2;    // uniform draws, reseeded from the time at every rate

struct VqDesignSettings {
    int vectorWidth = 4;   // H
    int vectorHeight = 4;  // V
    int minRate = 1;
    int maxRate = 8;
    int maxIterations = 20;
    float threshold = 0.01f;
    int initialisation = kVqRandomStart;
    bool operator==(const VqDesignSettings&) const = default;
};

// Receives the whole progress text after every change, to show it and
// scroll to its end.
using VqProgressSink = std::function<void(const std::string& text)>;

// Fills the holder with a codebook image for the rates min..max. False,
// after a message, when the settings are out of range, the picture holds
// no whole vector, or memory runs out; the holder is then left without a
// picture.
bool VqCodebookDesign(const LumImage& training, CImageHolder* codebook, const VqDesignSettings& settings,
                      const VqProgressSink& progress);
