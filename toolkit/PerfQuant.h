#pragma once
// PerfQuant: rate and distortion of a family of quantizers, one row per
// quantizer size, read from ".sqp" files.
#include <string>

struct PerfQuant {
    int kind = -1;  // -1 not used, 0 scalar quantizer ("SQ"), 2 rate-distortion ("RD")
    int n = 0;
    int* levels = nullptr;
    float* rate = nullptr;
    float* dist = nullptr;
};

// Kind -1, count 0, three arrays of n entries (not initialised). All or
// nothing: 1 and *out null on a failure (with its message), 0 on success.
int AllocPerfQuant(PerfQuant** out, int n);
void FreePerfQuant(PerfQuant* pq);

// The table for a code type: folder, then family_pdf + suffix + ".sqp" with
// the suffixes "" (-1), "_flc" (1), "_huff" (2), "_arith" (3), "_entr" (4).
// Empty for any other code type.
std::string PerfQuantFileName(const std::string& dir, const std::string& family, const std::string& pdf,
                              int codeType);
// Reads the table. An unknown code type, a missing file, a count out of
// range or an unreadable row fails the read with one message naming the file.
int ReadPerfQuant(PerfQuant** out, const std::string& dir, const std::string& family,
                  const std::string& pdf, int codeType);
