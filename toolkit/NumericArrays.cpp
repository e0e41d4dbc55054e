/*
 * Allocates vectors and matrices whose indices start at any lower bound, and builds row pointers
 * over buffers that already exist. The pointers handed out are shifted back by the lower bound, so
 * the free functions must get the same lower bounds again to find the start of each block. Index
 * arrays own just their row pointers, while matrix also allocates the rows themselves.
 */
#include "toolkit/NumericArrays.h"

#include <cstdint>
#include <cstdio>

#include "platform/Memory.h"
#include "platform/MessageBox.h"

using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

namespace {
// Elements in lo..hi, 0 for an empty or absurd range.
size_t RangeCount(int lo, int hi) {
    // The difference is taken in 64 bits because hi - lo can overflow an int when the bounds lie
    // far apart. The range 3..7 counts 5.
    return hi >= lo ? static_cast<size_t>(static_cast<int64_t>(hi) - lo + 1) : 0;
}

size_t ElementBytes(int type) {
    switch (type) {
        case 0: return 1;
        case 1: return 4;
        case 2: return 4;
        // Size 0 marks an unknown type, which the callers test for before building anything.
        default: return 0;
    }
}

// offset and stride count elements, not bytes. With type 2, offset 0, stride 4 and both lower
// bounds 1, row 0 points 4 bytes before base, so p[1][1] is the first float and p[2][1] the fifth.
char** BuildRows(void* base, int type, int64_t offset, int64_t stride, int rlo, int rhi, int clo) {
    const size_t rows = RangeCount(rlo, rhi);
    char** block = AllocArray<char*>(rows);
    if (!block) return nullptr;
    const size_t bytes = ElementBytes(type);
    for (size_t r = 0; r < rows; ++r) {
        // Row r starts clo elements before its first element, so that
        // p[r][clo] is that element.
        const int64_t first = offset + static_cast<int64_t>(r) * stride - clo;
        block[r] = static_cast<char*>(base) + first * static_cast<int64_t>(bytes);
    }
    return block - rlo;
}
}  // namespace

float* vector(int nl, int nh) {
    const size_t n = RangeCount(nl, nh);
    float* block = n ? AllocArray<float>(n) : nullptr;
    if (!block) {
        ShowMessage("allocation failure in vector()");
        return nullptr;
    }
    return block - nl;
}

int* ivector(int nl, int nh) {
    const size_t n = RangeCount(nl, nh);
    int* block = n ? AllocArray<int>(n) : nullptr;
    return block ? block - nl : nullptr;
}

float** matrix(int nrl, int nrh, int ncl, int nch) {
    const size_t rows = RangeCount(nrl, nrh), cols = RangeCount(ncl, nch);
    float** block = rows ? AllocArray<float*>(rows) : nullptr;
    if (!block) {
        ShowMessage("allocation failure 1 in matrix()");
        return nullptr;
    }
    for (size_t r = 0; r < rows; ++r) {
        float* row = cols ? AllocArray<float>(cols) : nullptr;
        if (!row) {
            ShowMessage("allocation failure 2 in matrix()");
            // Rows 0 to r - 1 exist at this point; adding ncl back recovers the address each was
            // allocated at.
            for (size_t k = r; k-- > 0;) FreeBlock(block[k] + ncl);
            FreeBlock(block);
            return nullptr;
        }
        block[r] = row - ncl;
    }
    return block - nrl;
}

void free_vector(float* v, int nl, int /*nh*/) {
    if (v) FreeBlock(v + nl);
}

void free_vector(int* v, int nl, int /*nh*/) {
    if (v) FreeBlock(v + nl);
}

void free_matrix(float** m, int nrl, int nrh, int ncl, int /*nch*/) {
    if (!m) return;
    // The rows go first, because their addresses are stored in the pointer block.
    for (int r = nrh; r >= nrl; --r) FreeBlock(m[r] + ncl);
    FreeBlock(m + nrl);
}

void* IndexSubArray(void* base, int type, int offset, int stride, int rlo, int rhi, int clo, int chi) {
    if (ElementBytes(type) == 0 || !base) return nullptr;
    // With a stride shorter than the column range, neighbouring rows share elements. This is
    // reported, but the rows are still built.
    if (static_cast<int64_t>(stride) < static_cast<int64_t>(chi) - clo + 1) {
        std::printf("IndexSubArray-Incompatible dimensions\n");
    }
    if (RangeCount(rlo, rhi) == 0) return nullptr;
    char** p = BuildRows(base, type, offset, stride, rlo, rhi, clo);
    if (!p) std::printf("IndexSubArray-Sorry allocation failure\n");
    return p;
}

void* IndexArray(void* base, int type, int rlo, int rhi, int clo, int chi) {
    if (ElementBytes(type) == 0 || !base) return nullptr;
    if (RangeCount(rlo, rhi) == 0) return nullptr;
    char** p = BuildRows(base, type, 0, static_cast<int64_t>(RangeCount(clo, chi)), rlo, rhi, clo);
    if (!p) ShowMessage("IndexArray-Sorry allocation failure\n");
    return p;
}

// Frees the row pointers only; the buffer they point into stays with the caller.
void FreeIndexArray(void* p, int rlo) {
    if (p) FreeBlock(static_cast<char**>(p) + rlo);
}
