#pragma once
// The quadtree fractal encoder: each range block of the partition is coded
// as a shrunk, turned and grey-mapped domain block of twice its size. The
// bitstream is built in memory and put in place as one file.
#include <cstdint>
#include <string>
#include <vector>

struct LumImage;

enum class FractalEncodeStatus {
    Done,
    Refused,      // parameters or picture size unusable; a message said why
    NoMemory,     // working storage could not be allocated; the run ends
    CannotOpen,   // the file may not be written or replaced: refused before any coding; the caller reports it
    CannotWrite,  // a write of the file failed; the caller reports it
};

// Why these parameters cannot code a W x H picture, as the message to show,
// or "" when they can. Sides above 4095 or below 4, block sizes that are not
// powers of two in 2..128, a minimum above the maximum, a maximum above half
// the shorter side, sides that are not multiples of the minimum block size,
// and bit counts outside 1..8 are refused.
std::string FractalParameterFault(int width, int height, int maxBlock, int minBlock, int scaleBits, int offsetBits);

// Codes `image` (single-plane FLOAT) into `bytes`. statistics[0] receives
// the bit rate in bits per pixel, statistics[1] the percentage of fitting
// blocks. Refused parameters show their message.
FractalEncodeStatus FractalEncodeBytes(const LumImage& image, int maxBlock, int minBlock, int threshold,
                                       int scaleBits, int offsetBits, std::vector<uint8_t>* bytes,
                                       float statistics[2]);

// Opens `path` for replacing, then FractalEncodeBytes, then writes the
// bytes (under a temporary name renamed on success, so a failure leaves the
// old file as it was). `written`, when given, receives the bytes of a
// successful run; `fileError`, the errno value (or kFolderDeniesReplacing)
// of a CannotOpen or CannotWrite.
FractalEncodeStatus FractalEncoder(const LumImage* image, int maxBlock, int minBlock, int threshold, int scaleBits,
                                   int offsetBits, float statistics[2], const std::string& path,
                                   std::vector<uint8_t>* written = nullptr, int* fileError = nullptr);
