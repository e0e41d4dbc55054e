#pragma once
// Scan set-up shared by the encoder's and the decoder's controllers.
#include "modules/still/jpeg/jpeg_memory.h"
#include "modules/still/jpeg/jpeg_records.h"

namespace ostrel::jpeg {

// One component in the scan (cur_comp_info[0]): an MCU is one block, and the
// component is padded to whole blocks.
inline void noninterleaved_scan_layout(jpeg_scan_state* scan) {
    jpeg_component* comp = scan->cur_comp_info[0];
    comp->mcu_width = 1;
    comp->mcu_height = 1;
    comp->mcu_blocks = 1;
    comp->subsampled_width = round_up(comp->true_comp_width, kBlockEdge);
    comp->subsampled_height = round_up(comp->true_comp_height, kBlockEdge);
    scan->MCUs_per_row = comp->subsampled_width / kBlockEdge;
    scan->MCU_rows_in_scan = comp->subsampled_height / kBlockEdge;
    scan->blocks_in_MCU = 1;
    scan->MCU_membership[0] = 0;
}

}  // namespace ostrel::jpeg
