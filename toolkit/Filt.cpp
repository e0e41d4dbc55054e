/*
 * Builds one-dimensional filters in memory and reads filters of up to four dimensions from text
 * files. Both ways start from NewFilt, fill the structure and hand it out only when it is
 * complete, so *out is null after a failure. ReadFilt takes its tokens in a fixed order: the type
 * word, the number of dimensions, then sizes and coefficients of the numerator and after them
 * those of the denominator. FreeFilt1d releases finished and half-built filters alike.
 */
#include "toolkit/Filt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Memory.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "toolkit/TokenReader.h"

using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

namespace {
constexpr int kMaxDimensions = 4;
// Coefficients per polynomial; the product of the sizes must stay below it.
constexpr long kMaxCoefficients = 1L << 20;

// Sets up the structure and its two size arrays; the coefficient arrays stay null, as their
// lengths are not known yet. On a failure it returns null without a message, which is left to the
// caller.
Filt* NewFilt(int nDim) {
    Filt* f = AllocArray<Filt>(1);
    if (!f) return nullptr;
    *f = Filt{};
    f->nDim = nDim;
    f->numSize = AllocArray<int>(nDim);
    f->denSize = AllocArray<int>(nDim);
    if (!f->numSize || !f->denSize) {
        FreeFilt1d(f);
        return nullptr;
    }
    return f;
}

// The type word: every keyword found overwrites the type, so "FIRQMF" gives
// FIRQMF although it also contains "FIR". -1 when none is found.
int FilterType(const char* word) {
    int type = -1;
    // FIR has to be tested before the longer words: placed after them, it would overwrite FIRQMF
    // with FIR.
    if (std::strstr(word, "FIR")) type = FIR;
    if (std::strstr(word, "IIR")) type = IIR;
    if (std::strstr(word, "FIRQMF")) type = FIRQMF;
    if (std::strstr(word, "FIRCQF")) type = FIRCQF;
    if (std::strstr(word, "FIRMCI")) type = FIRMCI;
    return type;
}
}  // namespace

int AllocFilt1d(Filt** out, int nNum, int nDen, int type) {
    *out = nullptr;
    if (nNum < 0 || nDen < 0 || nNum > kMaxCoefficients || nDen > kMaxCoefficients) {
        ShowMessage("AllocFilt1d - invalid filter size");
        return 1;
    }
    Filt* f = NewFilt(1);
    if (f) {
        f->type = type;
        f->numSize[0] = nNum;
        f->denSize[0] = nDen;
        f->numCoef = AllocArray<float>(nNum);
        f->denCoef = AllocArray<float>(nDen);
        if (!f->numCoef || !f->denCoef) {
            FreeFilt1d(f);
            f = nullptr;
        }
    }
    if (!f) {
        ShowMessage("AllocFilt1d - not enough memory");
        return 1;
    }
    *out = f;
    return 0;
}

void FreeFilt1d(Filt* f) {
    if (!f) return;
    FreeBlock(f->numSize);
    FreeBlock(f->denSize);
    FreeBlock(f->numCoef);
    FreeBlock(f->denCoef);
    FreeBlock(f);
}

std::string FiltFileName(const std::string& dir, const std::string& family, const std::string& name) {
    return ostrel::platform::JoinPath(dir, family + name + ".fcs");
}

int ReadFilt(Filt** out, const std::string& dir, const std::string& family, const std::string& name) {
    *out = nullptr;
    const std::string path = FiltFileName(dir, family, name);
    // Closes the file on every return below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(OpenTableFile(path), std::fclose);
    if (!file) {
        ReportTableOpen("ReadFilt: Can't read filter coefficients.", path, errno);
        return 1;
    }
    FILE* in = file.get();
    char word[256];
    if (ScanString(in, word, sizeof word) != 1) {
        ReportTableFile("ReadFilt: No filter type in", path, in);
        return 1;
    }
    const int type = FilterType(word);
    // Only a negative value means not found, as 0 is the type FIRQMF.
    if (type < 0) {
        ReportTableFile("ReadFilt: Unknown filter type in", path);
        return 1;
    }
    int nDim = 0;
    if (ScanInt(in, &nDim) != 1 || nDim < 1 || nDim > kMaxDimensions) {
        ReportTableFile("ReadFilt: Invalid number of dimensions in", path, in);
        return 1;
    }
    Filt* f = NewFilt(nDim);
    if (!f) {
        ReportTableFile("ReadFilt: Not enough memory", path);
        return 1;
    }
    // From here each early return frees the filter with whatever arrays it holds so far; release()
    // ends that once the filter is complete.
    std::unique_ptr<Filt, void (*)(Filt*)> guard(f, FreeFilt1d);
    f->type = type;
    // Numerator, then denominator: d sizes and their product of coefficients.
    for (int part = 0; part < 2; ++part) {
        int* sizes = part == 0 ? f->numSize : f->denSize;
        // count becomes the product of the sizes, so sizes 3 and 5 in two dimensions call for 15
        // coefficients.
        long count = 1;
        for (int k = 0; k < nDim; ++k) {
            if (ScanInt(in, &sizes[k]) != 1 || sizes[k] < 1 || sizes[k] > kMaxCoefficients ||
                (count *= sizes[k]) > kMaxCoefficients) {
                ReportTableFile("ReadFilt: Invalid filter size in", path, in);
                return 1;
            }
        }
        float* coef = AllocArray<float>(static_cast<size_t>(count));
        if (!coef) {
            ReportTableFile("ReadFilt: Not enough memory", path);
            return 1;
        }
        (part == 0 ? f->numCoef : f->denCoef) = coef;
        // The array already belongs to the filter, so a failed read only has to report and return.
        for (long i = 0; i < count; ++i) {
            if (ScanFloat(in, &coef[i]) != 1) {
                ReportTableFile("ReadFilt: Unreadable filter coefficient in", path, in);
                return 1;
            }
        }
    }
    *out = guard.release();
    return 0;
}
