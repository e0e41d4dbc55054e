#pragma once
// Quant: a scalar quantizer (levels, lower decision thresholds, level
// probabilities and a code table), read from ".sqt" files or built in memory.
#include <string>

#include "toolkit/Vlc.h"

struct Quant {
    int kind = 0;
    float rate = 0;     // first header value: bits per sample
    float dist = 0;     // second header value: mse for a unit-variance input
    float entropy = 0;  // of the level probabilities, in bits
    int n = 0;          // level count
    float* y = nullptr; // reconstruction levels
    float* t = nullptr; // t[i] is the lower edge of level i (t[0] unused)
    float* p = nullptr; // probabilities
    Vlc* vlc = nullptr;
};

// Every function that makes a record is all or nothing: on a failure it shows
// one message, leaves *out null and returns 1; 0 on success.
int AllocQuant(Quant** out, int nLevels, int codeLen);
void FreeQuant(Quant* q);
int ZeroQuant(Quant** out);

// The file of a quantizer: folder, then family_pdf_NNNN.sqt.
std::string QuantFileName(const std::string& dir, const std::string& family, const std::string& pdf,
                          int nLevels);
// Reads QuantFileName(...). A missing file, an unreadable or out-of-range
// token, or a code word that is not a string of 0 and 1 fails the read with
// one message that names the file.
int ReadQuant(Quant** out, const std::string& dir, const std::string& family, const std::string& pdf,
              int nLevels);

// Gives q fixed-length code words of ceil(log2 n) bits; 1 on failure (q is
// then unchanged).
int MakeFlcQuant(Quant* q);
