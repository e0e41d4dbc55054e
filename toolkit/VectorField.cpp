/*
 * Builds a motion field as one record owning two equally sized planes, publishing it only when
 * complete and undoing a partial allocation through the same routine that callers use for release.
 */
#include "toolkit/VectorField.h"

#include "platform/Memory.h"
#include "platform/MessageBox.h"

using ostrel::platform::AllocBlock;
using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

int AllocVF(VF** out, int nrow, int ncol, int blockWidth, int blockHeight, int representation) {
    *out = nullptr;
    if (representation < 0 || representation > 2) {
        ShowMessage("AllocVF - Invallid representation type");
        return 1;
    }
    if (nrow < 0 || ncol < 0) {
        ShowMessage("AllocVF - Invalid field size");
        return 1;
    }
    // Bytes per element in either plane: a 2 x 3 field takes 6 bytes per plane for representation
    // 0 and 24 for 1 or 2.
    const size_t elementBytes = representation == 0 ? 1 : 4;
    const size_t count = static_cast<size_t>(nrow) * static_cast<size_t>(ncol);
    VF* v = AllocArray<VF>(1);
    if (v) {
        *v = VF{representation, nullptr, nullptr, nrow, ncol, blockWidth, blockHeight};
        v->horizontal = AllocBlock(count * elementBytes);
        v->vertical = AllocBlock(count * elementBytes);
        if (!v->horizontal || !v->vertical) {
            FreeVF(v);
            // Null here sends a failed plane to the same message and return as a failed record.
            v = nullptr;
        }
    }
    if (!v) {
        ShowMessage("AllocVF - Not enough memory can be allocated");
        return 1;
    }
    *out = v;
    return 0;
}

void FreeVF(VF* v) {
    if (!v) return;
    FreeBlock(v->horizontal);
    FreeBlock(v->vertical);
    FreeBlock(v);
}
