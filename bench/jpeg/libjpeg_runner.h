#pragma once
// libjpeg-turbo's library driven in this process, kept in its own source so
// its header meets none of ours: greyscale, the integer DCT, to and from
// files like our coder.
#include <cstdint>
#include <string>
#include <vector>

// Encodes `samples` (rows x cols, 8-bit) into `path`; false on failure.
bool LibjpegEncode(const std::vector<uint8_t>& samples, int rows, int cols, int quality, bool optimize,
                   int restartRows, const std::string& path);
// Decodes `path` into `samples` (resized); false on failure.
bool LibjpegDecode(const std::string& path, std::vector<uint8_t>& samples);
