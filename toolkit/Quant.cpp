/*
 * Builds scalar quantizers together with their code tables, from a file, as a trivial one-level
 * quantizer or with fixed-length codes. All construction goes through NewQuant, which returns a
 * complete record or null, and FreeQuant takes back the record with everything it owns. Level i,
 * symbol i and code word i belong together, and SetSymbolWords copies the levels into the code
 * table, so it has to run again whenever y changes. MakeFlcQuant replaces the code words of an
 * existing quantizer and leaves its levels and probabilities alone.
 */
#include "toolkit/Quant.h"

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

// Longest code word a quantizer file may hold (Huffman codes of a few
// hundred levels stay far below it).
constexpr size_t kMaxCodeWord = 255;

// Copies the bytes because reading a float through an integer pointer would break the aliasing
// rules of the language.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The record with its level arrays and a code table of the given code-word
// capacity; null when memory runs out (nothing is left allocated).
Quant* NewQuant(int n, int codeChars) {
    Quant* q = AllocArray<Quant>(1);
    if (!q) return nullptr;
    *q = Quant{};
    q->n = n;
    q->y = AllocArray<float>(n);
    q->t = AllocArray<float>(n);
    q->p = AllocArray<float>(n);
    // The record started out with null pointers, so FreeQuant can tell which parts exist even when
    // construction stops halfway.
    if (!q->y || !q->t || !q->p) {
        FreeQuant(q);
        return nullptr;
    }
    for (int i = 0; i < n; ++i) q->y[i] = q->t[i] = q->p[i] = 0;
    // AllocVlc reports its own failure.
    if (AllocVlc(&q->vlc, n, 1, codeChars) != 0) {
        FreeQuant(q);
        return nullptr;
    }
    q->vlc->codeType = HUFF;
    return q;
}

// Each symbol is a single 32-bit word holding the bit pattern of its reconstruction level, not a
// rounded value.
void SetSymbolWords(Quant* q) {
    for (int i = 0; i < q->n; ++i) {
        q->vlc->VlcSymbLen[i] = 1;
        q->vlc->VlcSymbWord[i][0] = FloatBits(q->y[i]);
    }
}

bool IsBinaryWord(const char* word) {
    for (; *word; ++word) {
        if (*word != '0' && *word != '1') return false;
    }
    return true;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

int AllocQuant(Quant** out, int nLevels, int codeLen) {
    *out = nullptr;
    if (nLevels < 1 || nLevels > kMaxTableEntries) {
        ShowMessage("AllocQuant-Invalid number of levels");
        return 1;
    }
    Quant* q = NewQuant(nLevels, codeLen);
    if (!q) {
        ShowMessage("Fatal: AllocQuant-Not enough memory");
        return 1;
    }
    *out = q;
    return 0;
}

void FreeQuant(Quant* q) {
    if (!q) return;
    FreeBlock(q->y);
    FreeBlock(q->t);
    FreeBlock(q->p);
    // vlc is still null when NewQuant gives up before the code table was made.
    if (q->vlc) FreeVlc(q->vlc);
    FreeBlock(q);
}

// The quantizer for zero bits: its only level is 0 and has probability 1, so rate and entropy are
// 0. Every input becomes 0, which makes the error of a unit-variance input exactly its variance,
// 1.
int ZeroQuant(Quant** out) {
    *out = nullptr;
    Quant* q = NewQuant(1, 0);
    if (!q) {
        ShowMessage("ZeroQuant-Not enough memory");
        return 1;
    }
    q->dist = 1.0f;
    q->p[0] = 1.0f;
    SetSymbolWords(q);
    *out = q;
    return 0;
}

std::string QuantFileName(const std::string& dir, const std::string& family, const std::string& pdf,
                          int nLevels) {
    char count[16];
    // Pads to at least four digits: 8 gives 0008, while 12345 keeps all five.
    std::snprintf(count, sizeof count, "%04d", nLevels);
    return ostrel::platform::JoinPath(dir, family + "_" + pdf + "_" + count + ".sqt");
}

int ReadQuant(Quant** out, const std::string& dir, const std::string& family, const std::string& pdf,
              int nLevels) {
    *out = nullptr;
    const std::string path = QuantFileName(dir, family, pdf, nLevels);
    File f(OpenTableFile(path));
    if (!f) {
        ReportTableOpen("Can't open Quantizer file", path, errno);
        return 1;
    }
    char word[kMaxCodeWord + 1];
    // The header goes into locals first, so a bad value is refused before any record has been
    // allocated.
    float rate = 0, dist = 0;
    int n = 0;
    if (ScanString(f.get(), word, sizeof word) != 1) {
        ReportTableFile("ReadQuant-No quantizer kind in", path, f.get());
        return 1;
    }
    if (ScanFloat(f.get(), &rate) != 1 || ScanFloat(f.get(), &dist) != 1) {
        ReportTableFile("ReadQuant-Unreadable header value in", path, f.get());
        return 1;
    }
    // The level count is taken from the file; nLevels serves only to choose the file name.
    if (ScanInt(f.get(), &n) != 1 || n < 1 || n > kMaxTableEntries) {
        ReportTableFile("ReadQuant-Invalid number of levels in", path, f.get());
        return 1;
    }
    Quant* q = NewQuant(n, 0);
    if (!q) {
        ReportTableFile("ReadQuant-Not enough memory", path);
        return 1;
    }
    std::unique_ptr<Quant, void (*)(Quant*)> guard(q, FreeQuant);
    q->kind = 0;  // "SQ" is the only kind there is
    q->rate = rate;
    q->dist = dist;
    double entropy = 0;
    for (int i = 0; i < n; ++i) {
        if (ScanFloat(f.get(), &q->y[i]) != 1 || ScanFloat(f.get(), &q->t[i]) != 1 ||
            ScanFloat(f.get(), &q->p[i]) != 1) {
            ReportTableFile("ReadQuant-Unreadable level in", path, f.get());
            return 1;
        }
        // Sums -p * log2(p): probabilities 0.5, 0.25, 0.25 give 0.5 + 0.5 + 0.5 = 1.5 bits. Zero
        // probabilities are skipped, as 0 times the infinite logarithm would turn the sum into
        // NaN.
        if (q->p[i] > 0) entropy -= q->p[i] * std::log2(q->p[i]);
        bool truncated = false;
        // A word cut off at the buffer size could still consist of 0 and 1 only, so truncation is
        // tested separately.
        if (ScanString(f.get(), word, sizeof word, &truncated) != 1 || truncated || !IsBinaryWord(word)) {
            ReportTableFile("ReadQuant-Invalid code word in", path, f.get());
            return 1;
        }
        if (!SetVlcCodeWord(q->vlc, i, word)) {
            ReportTableFile("Not enough memory", path);
            return 1;
        }
    }
    q->entropy = static_cast<float>(entropy);
    SetSymbolWords(q);
    *out = guard.release();
    return 0;
}

int MakeFlcQuant(Quant* q) {
    if (!q || q->n < 1) return 1;
    // Finds the smallest length with 2^codeLen >= n: 5 levels need 3 bits, 8 also need 3, and a
    // single level gets 0 bits and an empty word. The shift is done in 64 bits because 2^31 does
    // not fit an int.
    int codeLen = 0;
    while (codeLen < 32 && (int64_t{1} << codeLen) < q->n) ++codeLen;
    if (codeLen > 31) {
        ShowMessage("Required codelen is too large");
        return 1;
    }
    if (!q->vlc) {
        // The extra character is for the terminating zero.
        if (AllocVlc(&q->vlc, q->n, 1, codeLen + 1) != 0) return 1;
    } else {
        // A table made for another number of symbols is refused, since its arrays would not match
        // the loops below.
        if (q->vlc->n != q->n) return 1;
        // New blocks first, so a failure leaves the old table as it was.
        char** words = AllocArray<char*>(q->n);
        bool ok = words != nullptr;
        for (int i = 0; ok && i < q->n; ++i) {
            words[i] = AllocArray<char>(codeLen + 1);
            if (!words[i]) {
                for (int k = 0; k < i; ++k) FreeBlock(words[k]);
                ok = false;
            }
        }
        if (!ok) {
            FreeBlock(words);
            ShowMessage("MakeFlcQuant-Not enough memory");
            return 1;
        }
        // Nothing from here on can fail, so the old words can be given up one by one.
        for (int i = 0; i < q->n; ++i) {
            FreeBlock(q->vlc->VlcCodeWord[i]);
            q->vlc->VlcCodeWord[i] = words[i];
        }
        // Only the temporary pointer array goes; the words themselves now belong to the code
        // table.
        FreeBlock(words);
        // The tree belongs to the old code words and would no longer match the new ones.
        if (q->vlc->tree) {
            FreeVlcTree(q->vlc->tree);
            q->vlc->tree = nullptr;
        }
    }
    Vlc* v = q->vlc;
    v->codeType = FLC;
    v->n = q->n;
    for (int i = 0; i < q->n; ++i) {
        v->VlcCodeLen[i] = codeLen;
        // Writes i in binary, highest bit first: with codeLen 3, level 3 gets 011.
        for (int b = 0; b < codeLen; ++b) v->VlcCodeWord[i][b] = ((i >> (codeLen - 1 - b)) & 1) ? '1' : '0';
        v->VlcCodeWord[i][codeLen] = '\0';
    }
    SetSymbolWords(q);
    return 0;
}
