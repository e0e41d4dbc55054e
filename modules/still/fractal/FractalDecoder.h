#pragma once
// The fractal decoder: reads the partition and the transforms of a fractal
// bitstream and applies them repeatedly to a flat grey start picture. The
// file is checked before anything is decoded; a file that does not describe
// the picture is refused with one message.
#include <cstddef>
#include <cstdint>
#include <string>

struct LumImage;

inline constexpr int kFractalDecoded = 0;
inline constexpr int kFractalNoFile = 1;   // there is no file (ENOENT); nothing is shown
inline constexpr int kFractalRefused = 2;  // the file was refused, or could not be opened or read, with a message

// Decodes the file at `path` into `image` (single-plane FLOAT of the coded
// size). iterations passes; smooth != 0 smooths block edges after each.
// Unless it returns kFractalDecoded every sample is 0.
int FractalDecoder(LumImage* image, int iterations, int smooth, const std::string& path);

// The same on bytes in memory.
int FractalDecodeBytes(LumImage* image, int iterations, int smooth, const uint8_t* data, size_t size);

// The refusal's text for a reason ("domain index beyond the picture", ...).
std::string FractalRefusalText(const std::string& reason);
