#pragma once
// The JPEG decoder's entry point: reads the coded file back from the user
// output folder, optionally through a simulated channel that flips bits of
// every byte read, and decodes it into a grey float picture.
#include <cstdint>
#include <cstdio>
#include <string>

struct LumImage;

// Decodes userFolder/JpegCodedImageBitStream.jpg into plane 0 of `out`, an
// existing single-plane FLOAT LumImage: decoded rows are stored one after
// another, each as long as the JPEG's width, and only while a whole row
// still fits into nrow x ncol samples; samples not stored keep their values.
// smoothing nonzero estimates low AC coefficients from neighbouring DC
// values. p > 0 flips each bit read with probability p (the C runtime's
// generator is seeded with the time first); p <= 0 reads the file as it is.
// Returns the number of flipped bits. Shows "JpegDecoder - No compressed
// JPEG file (JpegCodedImageBitStream.jpg) found" (and returns 0) when the
// file cannot be opened, one failure message when the stream could not be
// decoded, and "JpegDecoder - Cannot read PATH: REASON" when a read of the
// file failed (no end of the file: the rows decoded so far stay).
int JpegDecoder(LumImage* out, int smoothing, float p, const std::string& userFolder = std::string());

// Why JpegPictureSize found no size, where the headers are not at fault.
struct JpegHeaderTrouble {
    int readError = 0;         // errno of an open or a read of the file that failed (0: none)
    bool progressive = false;  // a progressive frame (SOF2, 6, 10, 14): only sequential coding is decoded
    int precision = 0;         // the frame's sample precision in bits (0: no frame read); only 8 is decoded
};

// The frame's size from the headers of the JPEG file at `path` (for a
// caller that sizes its picture first); false, without a message, when the
// file cannot be opened or its headers cannot be read. `leastScanBytes`,
// when given, receives the fewest bytes a complete scan of that frame takes
// (two bits per block), so a caller can refuse a file too short for the size
// it declares before it allocates the picture. `trouble`, when given, tells
// a failed open or read, or a progressive frame, from damaged headers, and
// holds the frame's precision (also when the size is known: the decoder's
// checks pass over a precision other than 8 silently).
bool JpegPictureSize(const std::string& path, int* rows, int* cols, int64_t* leastScanBytes = nullptr,
                     JpegHeaderTrouble* trouble = nullptr);
// The same from an open stream, read from where it stands.
bool JpegPictureSize(std::FILE* file, int* rows, int* cols, int64_t* leastScanBytes = nullptr,
                     JpegHeaderTrouble* trouble = nullptr);

// The message shown after a run that gave up on the stream.
inline constexpr const char* kJpegDecodeFailedMessage =
    "Header or other essential JPEG information\n   corrupted. Could not decode JPEG file";
inline constexpr const char* kJpegNoFileMessage =
    "JpegDecoder - No compressed JPEG file (JpegCodedImageBitStream.jpg) found";
