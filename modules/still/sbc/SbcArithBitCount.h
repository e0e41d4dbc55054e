#pragma once
// The number of bits a static arithmetic coder with bit stuffing writes for
// a sequence of symbol indices. The table's code-length entries are read as
// symbol frequencies in units of 2^-16 (meant to sum to 65536).
#include "toolkit/Vlc.h"

// An index outside the table shows "Invalid symbol index" and is counted as
// the nearest symbol of the table; a symbol of zero width shows "Subinterval
// width is zero" and is counted with the smallest width the coder has.
int SbcArithBitCount(const int* indices, int count, const Vlc* table);
