#pragma once
// residual_block_cavlc: the coefficient token, levels, total zeros and zero
// runs of one block of coefficients.
#include "BitReader.h"
#include "CavlcTables.h"

namespace h264an {

// The code tables of residual blocks, looked up once.
struct ResidualTables {
    // Copies of the small table handles, one load away.
    VlcTable token[4];        // by nC class: 0-1, 2-3, 4-7, chroma DC
    VlcTable totalZeros[16];  // by TotalCoeff 1..15
    VlcTable chromaDcTotalZeros[4];
    VlcTable runBefore[8];    // by zerosLeft 1..6, 7 for more
    ResidualTables();
    static const ResidualTables& Get();
};

// Reads one block (nC -1: chroma DC) and returns TotalCoeff; puts the
// coefficients' levels and scan positions (0..maxNumCoeff-1) in level[]
// and index[], highest position first. Throws AnalysisError on a code or
// value the block cannot have.
int ReadResidualBlock(BitReader& r, const ResidualTables& t, int nC, int maxNumCoeff, int* level, int* index);

// The same, every read checked on its own: what ReadResidualBlock falls
// back to near the end of the data. Results and errors are the same.
int ReadResidualBlockChecked(BitReader& r, const ResidualTables& t, int nC, int maxNumCoeff, int* level, int* index);

}  // namespace h264an
