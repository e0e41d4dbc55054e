// libFuzzer target on ldecod84's syntax analyser (CAVLC and CABAC): an Annex B byte
// stream in, split into two feeds at a point the input chooses (its first
// byte, whose lowest bit also picks how the residual is kept), records
// out. Nothing may crash or read out of bounds; a picture's records have
// the sizes of its macroblock grid whether it is valid or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "modules/video/h264/programs/analyser/H264Analyser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t split = size > 1 ? 1 + data[0] * (size - 1) / 256 : 1;
    h264an::Analyser analyser;
    analyser.SetResidualBytes(data[0] & 1);  // both ways of keeping the residual
    for (const auto& [from, to] : {std::pair<size_t, size_t>{1, split}, std::pair<size_t, size_t>{split, size}}) {
        if (to <= from) continue;
        for (const h264an::PictureRecords& p : analyser.Feed(data + from, to - from)) {
            const size_t mbs = size_t(p.mbWidth) * size_t(p.mbHeight);
            if (p.mbType.size() != mbs || p.b8Mode.size() != 4 * mbs || p.iMode.size() != 16 * mbs ||
                p.mv[3].size() != 16 * mbs)
                std::abort();
            const size_t planeY = data[0] & 1 ? p.residualBytes[0].size() : p.residual[0].size();
            const size_t planeV = data[0] & 1 ? p.residualBytes[2].size() : p.residual[2].size();
            if (planeY != 256 * mbs || planeV != 64 * mbs)
                std::abort();
            if (!p.valid && p.error.empty()) std::abort();
        }
    }
    return 0;
}
