#pragma once
// The motion-estimation module's settings and what follows from them: the
// per-level parameter table of hierarchical runs, the total displacement T
// (the frames' margin), the setting text of result names and the report's
// level table.
#include <string>

struct MeSettings {
    int searchMethod = 0;      // 0 full, 1 one-at-a-time, 2 N-step
    int levels = 1;            // resolution levels: 1, 2 or 3
    int maxDisplacement = 15;  // full and one-at-a-time; the sum of the levels' ranges
    int steps = 4;             // N-step; the first level's number of steps
    int blockSize = 8;         // the finest grid block: 2, 4, 8 or 16
    int frameByFrame = 0;
    int loops = 3;
    int showAgain = 0;         // replay the stored fields
};

// Defaults of the Max.Displ. and N-Step choices for a level count.
int MeDefaultMaxDisplacement(int levels);  // 15, 10, 11
int MeDefaultSteps(int levels);            // 4, 3, 3

// Per-level parameters, coarsest level first.
struct MeLevelTable {
    int levels = 1;
    int block[3] = {};      // grid block side
    int radius[3] = {};     // box-smoothing radius
    int window[3] = {};     // matching block side
    int subsample[3] = {};
    int range[3] = {};      // maximum displacement or number of steps
    int image[3] = {};      // index of the level's smoothed image
    int radii[3] = {};      // the distinct radii, one smoothed image each
    int radiusCount = 0;
    int total = 0;          // T
};

// The table for the settings. With one level: the block size, range and
// T only. False after "Must use 2 or 3 levels!" for another level count.
bool MeMakeLevelTable(const MeSettings& settings, MeLevelTable* table);

// "BF_8x8_15", "H_NS_16x16_3", ...
std::string MeSettingText(const MeSettings& settings);

// "Hierarchical Motion Estimation Parameters ..." up to "ESTIMATION
// RESULTS:" for two or three levels; empty for one.
std::string MeLevelReport(const MeLevelTable& table, int searchMethod);
