#pragma once
// Grey pictures for the JPEG driver and benchmark: PGM (P5, 8-bit) and
// uncompressed 8- or 24-bit BMP files read into floats, PGM written back,
// and a synthetic test picture.
#include <string>
#include <vector>

#include "imaging/LumImage.h"

struct BenchPicture {
    int rows = 0;
    int cols = 0;
    std::vector<float> samples;  // row-major, 0..255

    // A LumImage record over the samples (valid while the picture lives).
    LumImage View();
};

// False with a reason in `error` when the file cannot be read.
bool ReadPicture(const std::string& path, BenchPicture& picture, std::string& error);
bool WritePgm(const std::string& path, const BenchPicture& picture);
// Smooth shading, edges, texture and a little noise: a stand-in for a photograph.
BenchPicture SyntheticPicture(int rows, int cols);
