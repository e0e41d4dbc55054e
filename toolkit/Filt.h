#pragma once
// Filt: one filter, possibly multi-dimensional and recursive, read from
// ".fcs" files or built in memory.
#include <string>

inline constexpr int FIRQMF = 0;
inline constexpr int IIR = 1;
inline constexpr int FIRCQF = 2;
inline constexpr int FIRMCI = 4;
inline constexpr int FIR = 6;

struct Filt {
    int type = FIR;
    int nDim = 0;
    int* numSize = nullptr;   // nDim sizes
    float* numCoef = nullptr; // product of numSize coefficients
    int* denSize = nullptr;
    float* denCoef = nullptr;
};

// One dimension, coefficients not initialised. All or nothing: 1 and *out
// null on a failure (with its message), 0 on success.
int AllocFilt1d(Filt** out, int nNum, int nDen, int type);
// Serves every Filt, whatever its dimension count; null is ignored.
void FreeFilt1d(Filt* f);

// The file of a filter: folder, then family + name + ".fcs".
std::string FiltFileName(const std::string& dir, const std::string& family, const std::string& name);
// Reads FiltFileName(...). A missing file, a type word that names no filter
// type, a size out of range or an unreadable coefficient fails the read with
// one message naming the file.
int ReadFilt(Filt** out, const std::string& dir, const std::string& family, const std::string& name);
