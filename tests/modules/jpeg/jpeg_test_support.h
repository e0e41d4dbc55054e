#pragma once
// Pictures and file inspection shared by the JPEG suites.
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/LumImage.h"

namespace ostrel::test::jpeg {

// A grey float picture that owns its samples and lends a LumImage record.
struct Picture {
    int rows = 0;
    int cols = 0;
    std::vector<float> samples;
    LumImage image;

    Picture(int r, int c, float fill = 128.0f);
    Picture(const Picture& other);
    Picture& operator=(const Picture&) = delete;
    float& at(int r, int c) { return samples[static_cast<size_t>(r) * cols + c]; }
    LumImage* Image() { return &image; }
};

// A grey float picture record whose samples lie in memory that may not be
// read: a run that reads one crashes, so a run that ends well has coded
// nothing (for checks that a refusal comes before the work).
class UnreadablePicture {
public:
    UnreadablePicture(int rows, int cols);
    ~UnreadablePicture();
    UnreadablePicture(const UnreadablePicture&) = delete;
    UnreadablePicture& operator=(const UnreadablePicture&) = delete;
    LumImage* Image() { return &image_; }

private:
    LumImage image_;
    size_t bytes_ = 0;
};

// Smooth shading, an edge, texture and grain, in whole numbers 0..255.
Picture Synthetic(int rows, int cols, uint32_t seed = 7);

bool WritePgm(const std::string& path, const Picture& picture);
// Samples of an 8-bit binary PGM; empty when it cannot be read.
std::vector<uint8_t> ReadPgmSamples(const std::string& path, int* rows = nullptr, int* cols = nullptr);
// PSNR in dB against 255 (1000 for equal pictures, -1 for different sizes).
double Psnr(const Picture& reference, const std::vector<uint8_t>& decoded);
double Psnr(const Picture& reference, const Picture& decoded);

// The marker segments of a JPEG file up to SOS, and the entropy-coded data
// after it (restart markers included, EOI excluded).
struct Segment {
    int marker = 0;
    std::vector<uint8_t> payload;  // after the two length bytes
};
struct JpegLayout {
    bool valid = false;
    std::string problem;
    std::vector<Segment> segments;  // SOI and EOI have no payload
    std::vector<uint8_t> scan_data;
    const Segment* Find(int marker) const;
    int Count(int marker) const;
};
JpegLayout ParseJpeg(const std::vector<uint8_t>& bytes);

// The 64 entries of the first DQT, in zig-zag order as stored.
std::vector<int> DqtEntries(const JpegLayout& layout, int* precision = nullptr);

}  // namespace ostrel::test::jpeg
