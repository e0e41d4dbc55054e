/*
 * Loads rate and distortion tables for a family of quantizers. ReadPerfQuant turns the code type
 * into a file name, reads the table kind and the row count, allocates the record through
 * NewPerfQuant and fills it row by row. The record belongs to a guard until the last row has been
 * accepted, so an early return releases it and *out stays null. The caller ends its life with
 * FreePerfQuant.
 */
#include "toolkit/PerfQuant.h"

#include <cerrno>
#include <cmath>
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
const char* SuffixOf(int codeType) {
    switch (codeType) {
        case -1: return "";
        case 1: return "_flc";
        case 2: return "_huff";
        case 3: return "_arith";
        case 4: return "_entr";
        // Null means an unknown code type; the empty string cannot serve for that, as it is the
        // valid suffix of type -1.
        default: return nullptr;
    }
}

PerfQuant* NewPerfQuant(int n) {
    PerfQuant* pq = AllocArray<PerfQuant>(1);
    if (!pq) return nullptr;
    *pq = PerfQuant{};
    pq->levels = AllocArray<int>(n);
    pq->rate = AllocArray<float>(n);
    pq->dist = AllocArray<float>(n);
    if (!pq->levels || !pq->rate || !pq->dist) {
        // The three pointers are already stored in the record, so one call releases whichever
        // arrays were obtained.
        FreePerfQuant(pq);
        return nullptr;
    }
    return pq;
}
}  // namespace

// n sizes the arrays only: the record still says n = 0 and kind -1, and the caller sets both once
// the rows are filled.
int AllocPerfQuant(PerfQuant** out, int n) {
    *out = nullptr;
    if (n < 0 || n > kMaxTableEntries + 1) {
        ShowMessage("AllocPerfQuant-Invalid table size");
        return 1;
    }
    PerfQuant* pq = NewPerfQuant(n);
    if (!pq) {
        ShowMessage("AllocPerfQuant-Not enough memory");
        return 1;
    }
    *out = pq;
    return 0;
}

void FreePerfQuant(PerfQuant* pq) {
    if (!pq) return;
    FreeBlock(pq->levels);
    FreeBlock(pq->rate);
    FreeBlock(pq->dist);
    FreeBlock(pq);
}

std::string PerfQuantFileName(const std::string& dir, const std::string& family, const std::string& pdf,
                              int codeType) {
    const char* suffix = SuffixOf(codeType);
    if (!suffix) return {};
    // For example, family "a", pdf "g" and code type 2 give the file name a_g_huff.sqp.
    return ostrel::platform::JoinPath(dir, family + "_" + pdf + suffix + ".sqp");
}

int ReadPerfQuant(PerfQuant** out, const std::string& dir, const std::string& family,
                  const std::string& pdf, int codeType) {
    *out = nullptr;
    if (!SuffixOf(codeType)) {
        ShowMessage("ReadPerfQuant-Unknown VLC type");
        return 1;
    }
    const std::string path = PerfQuantFileName(dir, family, pdf, codeType);
    // Closes the file on every return path below.
    std::unique_ptr<FILE, int (*)(FILE*)> f(OpenTableFile(path), std::fclose);
    if (!f) {
        ReportTableOpen("ReadPerfQuant-Can't open quantizer file", path, errno);
        return 1;
    }
    char word[256];
    int n = 0;
    if (ScanString(f.get(), word, sizeof word) != 1) {
        ReportTableFile("ReadPerfQuant-No table kind in", path, f.get());
        return 1;
    }
    // The tests look for substrings and a later match overrides an earlier one, so a word holding
    // both "SQ" and "RD" gives 2. A word with none of them leaves -1.
    int kind = -1;
    if (std::strstr(word, "NOTUSED")) kind = -1;
    if (std::strstr(word, "SQ")) kind = 0;
    if (std::strstr(word, "RD")) kind = 2;
    if (ScanInt(f.get(), &n) != 1 || n < 1 || n > kMaxTableEntries) {
        ReportTableFile("ReadPerfQuant-Invalid number of rows in", path, f.get());
        return 1;
    }
    PerfQuant* pq = NewPerfQuant(n);
    if (!pq) {
        ReportTableFile("ReadPerfQuant-Not enough memory", path);
        return 1;
    }
    std::unique_ptr<PerfQuant, void (*)(PerfQuant*)> guard(pq, FreePerfQuant);
    pq->kind = kind;
    pq->n = n;
    for (int i = 0; i < n; ++i) {
        float levels = 0;
        // A row holds levels, rate and distortion in this order. The level count is read as a
        // float and cut to an int further down, so 8.0 is accepted as 8.
        if (ScanFloat(f.get(), &levels) != 1 || ScanFloat(f.get(), &pq->rate[i]) != 1 ||
            ScanFloat(f.get(), &pq->dist[i]) != 1) {
            ReportTableFile("ReadPerfQuant-Unreadable row in", path, f.get());
            return 1;
        }
        // Level counts name quantizer files, so they must be sensible.
        if (!(levels >= 0) || levels > kMaxTableEntries) {
            ReportTableFile("ReadPerfQuant-Invalid number of levels in", path);
            return 1;
        }
        pq->levels[i] = static_cast<int>(levels);
    }
    *out = guard.release();
    return 0;
}
