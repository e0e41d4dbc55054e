// libFuzzer targets: any bytes as a quantizer (".sqt"), quantizer
// performance (".sqp") or filter (".fcs") table. A read either fails or
// gives a record whose sizes agree with what it holds. Built three times,
// once per reader (OSTREL_TABLE_READER names it). Beside a read, the
// records the coders build from a table's sizes (the subband coder's empty
// quantizer and performance rows, the PCM coder's and subsampler's own
// records) are made and freed too.
//
// When the input's length is a multiple of 4, memory runs out after as many
// allocations as the first byte says: every refusal on the way must free
// what it took (the sanitizer's leak check) and return no record.
#include <cmath>
#include <cstdlib>

#include "platform/Memory.h"
#include "tests/support/FuzzInput.h"
#include "toolkit/Filt.h"
#include "toolkit/PerfQuant.h"
#include "toolkit/Quant.h"

namespace {

void ReadQuantTable(const uint8_t* data, size_t size) {
    // The level count in the name is the one the file must hold; the seeds
    // hold from 2 to 256 levels, so the last byte picks one in that range.
    const int levels = size ? 2 + data[size - 1] % 255 : 2;
    ostrel::test::WriteFuzzFile(QuantFileName("", "t", "p", levels), data, size);
    Quant* q = nullptr;
    if (ReadQuant(&q, ostrel::test::FuzzFolder(), "t", "p", levels) == 0) {
        if (!q || q->n < 1) std::abort();
        float sum = 0;
        for (int i = 0; i < q->n; ++i) sum += q->y[i] + q->t[i] + q->p[i];
        (void)sum;
        // The subband coder's fixed-length path gives a read table new code
        // words (or, out of memory, leaves it as it was).
        if (MakeFlcQuant(q) == 0 && (!q->vlc || q->vlc->n != q->n || q->vlc->codeType != FLC)) std::abort();
        FreeQuant(q);
    } else if (q) {
        std::abort();
    }
    // A band without levels, and the PCM coder's table of as many levels.
    Quant* zero = nullptr;
    if (ZeroQuant(&zero) == 0) {
        if (!zero || zero->n != 1) std::abort();
        FreeQuant(zero);
    }
    Quant* pcm = nullptr;
    if (AllocQuant(&pcm, size ? levels + 255 * (data[0] & 1) : 0, 9) == 0) {
        if (!pcm) std::abort();
        MakeFlcQuant(pcm);
        FreeQuant(pcm);
    } else if (pcm) {
        std::abort();
    }
}

void ReadPerfQuantTable(const uint8_t* data, size_t size) {
    // -1 to 5: the five code types and one that names no file.
    const int codeType = size ? static_cast<int>(data[size - 1] % 7) - 1 : -1;
    const std::string name = PerfQuantFileName("", "t", "p", codeType);
    if (!name.empty()) ostrel::test::WriteFuzzFile(name, data, size);
    PerfQuant* pq = nullptr;
    if (ReadPerfQuant(&pq, ostrel::test::FuzzFolder(), "t", "p", codeType) == 0) {
        if (!pq || pq->n < 0) std::abort();
        float sum = 0;
        for (int i = 0; i < pq->n; ++i) sum += pq->levels[i] + pq->rate[i] + pq->dist[i];
        (void)sum;
        // The subband coder's rows for a band: one more than the table's.
        PerfQuant* rows = nullptr;
        if (AllocPerfQuant(&rows, pq->n + 1 + ((data[0] & 1) << 16)) == 0) FreePerfQuant(rows);
        FreePerfQuant(pq);
    } else if (pq) {
        std::abort();
    }
}

void ReadFilterTable(const uint8_t* data, size_t size) {
    ostrel::test::WriteFuzzFile(FiltFileName("", "t", "f"), data, size);
    Filt* f = nullptr;
    if (ReadFilt(&f, ostrel::test::FuzzFolder(), "t", "f") == 0) {
        if (!f || f->nDim < 1) std::abort();
        size_t num = 1, den = 1;
        for (int d = 0; d < f->nDim; ++d) {
            num *= static_cast<size_t>(f->numSize[d]);
            den *= static_cast<size_t>(f->denSize[d]);
        }
        float sum = 0;
        for (size_t i = 0; i < num; ++i) sum += f->numCoef[i];
        for (size_t i = 0; f->denCoef && i < den; ++i) sum += f->denCoef[i];
        (void)sum;
        // The subsampler's own filter of as many taps.
        Filt* own = nullptr;
        const int taps = data[0] & 1 ? -static_cast<int>(num) : static_cast<int>(num);
        if (AllocFilt1d(&own, taps, 1, FIR) == 0) FreeFilt1d(own);
        FreeFilt1d(f);
    } else if (f) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrel::test::TakeMessageCount();
    if (size % 4 == 0 && size > 0) ostrel::platform::FailAllocationsAfterForTesting(data[0]);
    OSTREL_TABLE_READER(data, size);
    ostrel::platform::FailAllocationsAfterForTesting(-1);
    ostrel::test::TakeMessageCount();
    return 0;
}
