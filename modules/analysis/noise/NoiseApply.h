#pragma once
// The noise module's runs, without windows: the start picture's grey values
// as floats, noise from the shared library (seeded afresh every time),
// folded back into 0..255 and written as result picture 1.
#include "modules/analysis/noise/NoiseSettings.h"
#include "modules/common/ModuleRun.h"

class CDib;

using NoiseRun = ostrel::ModuleRun<>;

// Noise in [low, high) on every pixel; title "Noised image".
NoiseRun AddUniformNoise(const CDib& start, float low, float high, CDib* result);
// Gaussian noise of the mean and deviation; title "Noised image ".
NoiseRun AddGaussianNoise(const CDib& start, float mean, float stdDev, CDib* result);
// The kind the settings name (OnNoiseApply).
NoiseRun NoiseApply(const NoiseSettings& settings, const CDib& start, CDib* result);

