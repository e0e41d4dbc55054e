#pragma once
// Small grey pictures made in the test, as the document's start picture
// (CDib) and as float records (LumImage).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/LumImage.h"

namespace ostrel::test {

// A 24-bit grey picture; values row by row from the top.
// The report of a 1-bit run on the 2 x 2 fixture (127, 128, 129, 255).
inline const std::string kFixtureReport =
    "Selected Uniform Quantizer:\r\n"
    "   Quantizer #levels                : 2 \r\n"
    "   Quantizer stepsize               : 128 \r\n"
    "\r\n"
    "PCM CODING RESULTS:\r\n"
    "   Coded bitrate \t\t: 1.0 (bpp)\r\n"
    "   Mean square error\t\t: 4000.8 \r\n"
    "   Signal-to-noise ratio\t: -1.2 (dB)\r\n"
    "   PSNR\t\t\t: 12.1 (dB)\r\n";

inline void MakeGreyDib(CDib* dib, int rows, int cols, const std::vector<int>& values, const std::string& name) {
    ASSERT_TRUE(dib->Allocate24Bit(cols, rows));
    for (int r = 0; r < rows; ++r) {
        uint8_t* line = dib->GetBits() + static_cast<size_t>(rows - 1 - r) * dib->GetRowStride();
        for (int c = 0; c < cols; ++c)
            line[3 * c] = line[3 * c + 1] = line[3 * c + 2] = static_cast<uint8_t>(values[r * cols + c]);
    }
    dib->SetValid(true);
    dib->name = name;
}

// The grey values of a 24-bit picture, row by row from the top.
inline std::vector<int> GreyValues(const CDib& dib) {
    std::vector<int> values;
    for (int r = 0; r < dib.GetHeight(); ++r)
        for (int c = 0; c < dib.GetWidth(); ++c) values.push_back(dib.GetPixelColor(r, c).red);
    return values;
}

// A single-plane float record over a vector the caller keeps.
inline LumImage FloatImage(std::vector<float>& samples, int rows, int cols) {
    LumImage img;
    img.seqType = SEQ_LUM;
    img.representation = FLOAT;
    img.plane[0] = samples.data();
    img.nrow = rows;
    img.ncol = cols;
    return img;
}

}  // namespace ostrel::test
