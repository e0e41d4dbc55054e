/*
 * Makes test pictures, moves them to and from PGM files, measures how far a decoded picture is
 * from its source, and splits a JPEG file into its segments. A typical path builds a picture with
 * Synthetic, writes it with WritePgm, reads a decoder's output with ReadPgmSamples and passes both
 * to Psnr. For checks on the file itself, ParseJpeg yields a JpegLayout, which Find, Count and
 * DqtEntries then query. Failures come back as false, an empty vector, a negative PSNR or a
 * problem text, so callers must test for them.
 */
#include "tests/modules/jpeg/jpeg_test_support.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace ostrel::test::jpeg {

UnreadablePicture::UnreadablePicture(int rows, int cols)
    : bytes_(static_cast<size_t>(rows) * static_cast<size_t>(cols) * sizeof(float)) {
    // PROT_NONE reserves the address range but makes any access fault. A failed mapping, as for
    // zero bytes, leaves plane[0] null, and the destructor then has nothing to unmap.
    void* block = ::mmap(nullptr, bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    image_.plane[0] = block == MAP_FAILED ? nullptr : block;
    image_.nrow = rows;
    image_.ncol = cols;
}

UnreadablePicture::~UnreadablePicture() {
    if (image_.plane[0]) ::munmap(image_.plane[0], bytes_);
}

// The record borrows the vector's buffer, so samples must not be resized afterwards or plane[0]
// would dangle.
Picture::Picture(int r, int c, float fill) : rows(r), cols(c), samples(static_cast<size_t>(r) * c, fill) {
    image.seqType = SEQ_LUM;
    image.representation = FLOAT;
    image.plane[0] = samples.data();
    image.nrow = r;
    image.ncol = c;
}

// A memberwise copy would leave plane[0] pointing into the other picture. The pointer is set again
// after the assignment, which may have moved the buffer.
Picture::Picture(const Picture& other) : Picture(other.rows, other.cols) { samples = other.samples; image.plane[0] = samples.data(); }

Picture Synthetic(int rows, int cols, uint32_t seed) {
    Picture p(rows, cols);
    uint32_t state = seed;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            double x = static_cast<double>(c) / cols, y = static_cast<double>(r) / rows;
            double v = 90 + 60 * x + 30 * std::sin(6.0 * y + 3.0 * x * x);
            // A disc of radius 0.2 (0.04 squared out) in relative coordinates, whose rim is the
            // sharp edge.
            if ((x - 0.6) * (x - 0.6) + (y - 0.4) * (y - 0.4) < 0.04) v += 50;
            if (y > 0.7) v += 25 * std::sin(c * 0.9) * std::sin(r * 0.7);
            // Own generator with 32-bit wrap-around, so a seed gives the same grain everywhere.
            // With seed 7 the first state is 3429651764; shifted it is 52332, modulo 9 that is 6,
            // so the grain is +2 and the first sample 90 + 2 = 92.
            state = state * 1103515245u + 12345u;
            v += static_cast<double>((state >> 16) % 9) - 4.0;
            v = std::floor(v);
            p.at(r, c) = static_cast<float>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return p;
}

bool WritePgm(const std::string& path, const Picture& picture) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P5\n%d %d\n255\n", picture.cols, picture.rows);
    // The cast drops fractions and fputc keeps the low byte, so only whole samples in 0..255
    // survive unchanged.
    for (float v : picture.samples) std::fputc(static_cast<int>(v), f);
    return std::fclose(f) == 0;
}

std::vector<uint8_t> ReadPgmSamples(const std::string& path, int* rows, int* cols) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    if (!(in >> magic >> w >> h >> maxval) || magic != "P5" || maxval != 255) return {};
    // Skips the single whitespace byte after maxval; otherwise all samples would be shifted by
    // one.
    in.get();
    std::vector<uint8_t> data(static_cast<size_t>(w) * h);
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) return {};
    if (rows) *rows = h;
    if (cols) *cols = w;
    return data;
}

namespace {
template <class Samples>
double PsnrOf(const Picture& reference, const Samples& decoded) {
    if (decoded.size() != reference.samples.size()) return -1.0;
    double sum = 0;
    for (size_t i = 0; i < decoded.size(); i++) {
        double d = reference.samples[i] - decoded[i];
        sum += d * d;
    }
    double mse = sum / static_cast<double>(decoded.size());
    // The cut-off avoids dividing by zero for equal pictures. An error of 1 in every sample gives
    // about 48.13 dB.
    return mse < 1e-10 ? 1000.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
}  // namespace

double Psnr(const Picture& reference, const std::vector<uint8_t>& decoded) { return PsnrOf(reference, decoded); }
double Psnr(const Picture& reference, const Picture& decoded) { return PsnrOf(reference, decoded.samples); }

// Returns the first match; the pointer goes into segments and lasts only as long as that vector is
// unchanged.
const Segment* JpegLayout::Find(int marker) const {
    for (const auto& s : segments)
        if (s.marker == marker) return &s;
    return nullptr;
}

int JpegLayout::Count(int marker) const {
    int n = 0;
    for (const auto& s : segments) n += s.marker == marker;
    return n;
}

JpegLayout ParseJpeg(const std::vector<uint8_t>& b) {
    JpegLayout layout;
    size_t pos = 0;
    auto fail = [&](const std::string& why) {
        // The layout returned on failure keeps the segments found so far, with valid still false.
        layout.problem = why + " at byte " + std::to_string(pos);
        return layout;
    };
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return fail("no SOI");
    layout.segments.push_back({0xD8, {}});
    pos = 2;
    for (;;) {
        if (pos + 4 > b.size() || b[pos] != 0xFF) return fail("no marker");
        int marker = b[pos + 1];
        // Big-endian, and it counts its own two bytes: 00 43 is 67, so 65 payload bytes follow and
        // pos moves on by 69.
        size_t length = (size_t{b[pos + 2]} << 8) | b[pos + 3];
        if (length < 2 || pos + 2 + length > b.size()) return fail("bad segment length");
        layout.segments.push_back({marker, std::vector<uint8_t>(b.begin() + static_cast<long>(pos + 4),
                                                                b.begin() + static_cast<long>(pos + 2 + length))});
        pos += 2 + length;
        if (marker == 0xDA) break;
    }
    // Entropy-coded data: 0xFF is followed by a stuffed 0x00 or a restart marker, until EOI.
    while (pos < b.size()) {
        if (b[pos] == 0xFF) {
            if (pos + 1 >= b.size()) return fail("dangling 0xFF");
            int next = b[pos + 1];
            if (next == 0xD9) {
                if (pos + 2 != b.size()) return fail("bytes after EOI");
                layout.segments.push_back({0xD9, {}});
                layout.valid = true;
                return layout;
            }
            if (next != 0x00 && (next < 0xD0 || next > 0xD7)) return fail("unexpected marker in scan");
            // The pair is kept as stored, stuffed zero included, so scan_data is not yet a plain
            // bit stream.
            layout.scan_data.push_back(0xFF);
            layout.scan_data.push_back(static_cast<uint8_t>(next));
            pos += 2;
        } else {
            layout.scan_data.push_back(b[pos++]);
        }
    }
    return fail("no EOI");
}

std::vector<int> DqtEntries(const JpegLayout& layout, int* precision) {
    const Segment* dqt = layout.Find(0xDB);
    if (!dqt || dqt->payload.empty()) return {};
    int prec = dqt->payload[0] >> 4;
    if (precision) *precision = prec;
    std::vector<int> entries;
    for (int k = 0; k < 64; k++) {
        size_t at = 1 + static_cast<size_t>(k) * (prec ? 2 : 1);
        // The last entry needs 65 payload bytes at 8 bits and 129 at 16; a shorter table gives an
        // empty result.
        if (at + (prec ? 1 : 0) >= dqt->payload.size()) return {};
        entries.push_back(prec ? (dqt->payload[at] << 8) | dqt->payload[at + 1] : dqt->payload[at]);
    }
    return entries;
}

}  // namespace ostrel::test::jpeg
