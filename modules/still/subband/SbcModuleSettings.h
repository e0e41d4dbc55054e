#pragma once
// The subband module's settings (pending and applied alike) and its two
// tables: the decompositions of the Decomp page and the filters of the
// Filter page.
#include <string>
#include <vector>

#include "modules/still/subband/SbcCodingSettings.h"

struct SbcModuleSettings {
    int decomposition = 3;        // 1..6 (SbcDecompositionOf)
    std::string filter = "16b";   // QMF file "qmf" + filter + ".fcs"
    bool encoding = true;         // "Encoding of the Subbands"
    SbcCodingSettings coding;
};

struct SbcDecomposition {
    int subbands;   // N
    int levels;     // stages of the tree
    int splits[3];  // subbands split at stage 1, 2, 3
};
// Choices 1..6: 4, 7, 16, 28, 52 or 64 subbands; any other value is 6.
SbcDecomposition SbcDecompositionOf(int choice);

struct SbcFilterChoice {
    const char* label;  // the Filter page's button
    const char* name;   // file name part
    int taps;
};
// "2" "8" "12" "16" "24" "32".
const std::vector<SbcFilterChoice>& SbcFilterChoices();
// Taps of a filter name; 0 for a name of no offered filter.
int SbcFilterTaps(const std::string& name);
