/*
 * Builds and releases subband image records, using the platform's allocator throughout so that
 * FreeBlock fits every block. AllocSubb constructs the record in raw memory, sizes its tables,
 * makes zeroed planes and finally describes one subband covering each component. During this,
 * levels and nSubb first hold table capacities and only at the end the real counts, so the tables
 * must be allocated before the counts are written. FreeSubb releases the planes and leaves the
 * rest to FreeRecord, which also cleans up a half-built record.
 */
#include "modules/still/sbc/Subb.h"

#include <cstring>
#include <new>

#include "imaging/LumImage.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"

using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

namespace {

constexpr const char* kNoMemory = "AllocSubb-Sorry not enough memory";

// Per-component arrays always have room for three components, so a record
// whose sequence type was changed after allocation is still released whole.
constexpr int kComponentSlots = 3;

void FreeTables(int32_t** tables) {
    if (!tables) return;
    for (int c = 0; c < kComponentSlots; ++c) FreeBlock(tables[c]);
    FreeBlock(tables);
}

// One table per component, capacity[c] entries each (at least one).
int32_t** AllocTables(const Subb* s, const int32_t* capacity) {
    const int components = SubbComponents(s);
    auto** tables = AllocArray<int32_t*>(kComponentSlots);
    if (!tables) return nullptr;
    // All slots are nulled before the first table is made, because FreeTables walks all three; a
    // failure at the second table would otherwise hand it uninitialised pointers.
    for (int c = 0; c < kComponentSlots; ++c) tables[c] = nullptr;
    for (int c = 0; c < components; ++c) {
        const int count = capacity[c] > 0 ? capacity[c] : 1;
        tables[c] = AllocArray<int32_t>(count);
        if (!tables[c]) {
            FreeTables(tables);
            return nullptr;
        }
        std::memset(tables[c], 0, sizeof(int32_t) * count);
    }
    return tables;
}

// Releases every table and the record; the planes are the caller's business.
void FreeRecord(Subb* s) {
    // Members that AllocSubb had not reached are still null from Subb's initialisers, and
    // FreeTables returns at once on a null array.
    FreeTables(s->splits);
    FreeTables(s->subbRows);
    FreeTables(s->subbCols);
    FreeTables(s->subbOffsets);
    FreeBlock(s->levels);
    FreeBlock(s->nSubb);
    FreeBlock(s->mean);
    FreeBlock(s->variance);
    // The record was made by placement new, so its destructor is called by hand and the storage is
    // released separately afterwards.
    s->~Subb();
    FreeBlock(s);
}

}  // namespace

int SubbComponents(const Subb* s) { return s->seqType == 1 ? 1 : 3; }

// The capacities are read at the moment of the call. On a record that AllocSubb has finished,
// levels is 0 and nSubb is 1, so a caller wanting larger tables has to set them first.
int32_t** AllocSubbSplits(const Subb* s) { return AllocTables(s, s->levels); }
int32_t** AllocSubbRows(const Subb* s) { return AllocTables(s, s->nSubb); }
int32_t** AllocSubbCols(const Subb* s) { return AllocTables(s, s->nSubb); }
int32_t** AllocSubbOffsets(const Subb* s) { return AllocTables(s, s->nSubb); }

int AllocSubb(Subb** out, int nrow, int ncol, int representation, int seqType) {
    *out = nullptr;
    void* block = AllocArray<Subb>(1);
    if (!block) {
        ShowMessage(kNoMemory);
        return 1;
    }
    // AllocArray only supplies storage; constructing the record here makes its pointers null,
    // which the failure paths below depend on.
    Subb* s = new (block) Subb;
    s->nrow = nrow;
    s->ncol = ncol;
    s->representation = representation;
    s->seqType = seqType;
    s->kind = SUBB_WHOLE;
    s->offset = 0;

    const int components = SubbComponents(s);
    s->levels = AllocArray<int32_t>(kComponentSlots);
    s->nSubb = AllocArray<int32_t>(kComponentSlots);
    s->mean = AllocArray<float>(kComponentSlots);
    s->variance = AllocArray<float>(kComponentSlots);
    bool ok = s->levels && s->nSubb && s->mean && s->variance;
    if (ok) {
        for (int c = 0; c < kComponentSlots; ++c) {
            s->levels[c] = kSubbSplitCapacity;
            s->nSubb[c] = kSubbBandCapacity;
            s->mean[c] = 0;
            s->variance[c] = 0;
        }
        s->splits = AllocSubbSplits(s);
        s->subbRows = AllocSubbRows(s);
        s->subbCols = AllocSubbCols(s);
        s->subbOffsets = AllocSubbOffsets(s);
        ok = s->splits && s->subbRows && s->subbCols && s->subbOffsets;
    }
    if (!ok) {
        ShowMessage(kNoMemory);
        FreeRecord(s);
        return 1;
    }

    // An invalid representation or sequence type only sets the status. The record is still handed
    // out through *out, so the caller has to free it even though 1 is returned.
    int status = 0;
    // The product is formed in 64 bits, as two int dimensions can overflow an int.
    const int64_t n = static_cast<int64_t>(nrow) * ncol;
    if (nrow > 0 && ncol > 0) {
        const int bytes = SampleBytes(representation);
        if (bytes == 0) {
            ShowMessage("AllocSubb, Invalid representation type");
            status = 1;
        } else if (seqType < 1 || seqType > 3) {
            ShowMessage("AllocSubb, Invalid sequence type");
            status = 1;
        } else {
            const size_t full = static_cast<size_t>(n) * bytes;
            const int planes = seqType == 1 ? 1 : 3;
            for (int k = 0; k < planes && ok; ++k) {
                // Type 2 stores its second and third components at half width. A 100 x 100 float
                // picture takes 40000 bytes for plane 0 and 20000 for each of the others, in line
                // with the halved column count set below.
                const size_t size = (k > 0 && seqType == 2) ? full / 2 : full;
                s->plane[k] = AllocArray<unsigned char>(size);
                if (s->plane[k]) std::memset(s->plane[k], 0, size);
                else ok = false;
            }
            if (!ok) {
                ShowMessage(kNoMemory);
                // FreeSubb rather than FreeRecord, since planes made before the failure must go
                // too. The sequence type has been checked by now, so its switch reaches them.
                FreeSubb(s);
                return 1;
            }
        }
    }

    for (int c = 0; c < components; ++c) {
        // From here on the two arrays hold counts instead of capacities. The tables keep their
        // full size, so a decomposition can later record up to 256 subbands and 8 stages in them.
        s->nSubb[c] = 1;
        s->levels[c] = 0;
        s->splits[c][0] = 0;
        s->subbRows[c][0] = nrow;
        s->subbCols[c][0] = (seqType == 2 && c > 0) ? ncol / 2 : ncol;
        s->subbOffsets[c][0] = 0;
    }
    s->name[0] = '\0';
    *out = s;
    return status;
}

void FreeSubb(Subb* s) {
    if (!s) return;
    switch (s->seqType) {
        case 1: FreeBlock(s->plane[0]); break;
        case 2:
        case 3:
            for (void* p : s->plane) FreeBlock(p);
            break;
        default: ShowMessage("FreeSubb-Invalid subband type"); break;
    }
    FreeRecord(s);
}
