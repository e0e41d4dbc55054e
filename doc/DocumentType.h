#pragma once
// The document type of a file, from the last extension of its name,
// compared without case: bmp, tif → still image (1), seq → BMP sequence
// (2), mpg, m1v, m2v → MPEG stream (3), yuv, y → raw sequence (4),
// 264 → H.264 stream (5); anything else 0.
#include <string>

int DocumentTypeFromPath(const std::string& path);

// The path without the file name's last extension: the stem that a BMP
// sequence's further frames and an H.264 stream's files are named from.
std::string SequenceStemPath(const std::string& path);
