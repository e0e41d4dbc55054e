#include "bench/jpeg/bench_picture.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

LumImage BenchPicture::View() {
    LumImage image;
    image.seqType = SEQ_LUM;
    image.representation = FLOAT;
    image.plane[0] = samples.data();
    image.nrow = rows;
    image.ncol = cols;
    return image;
}

namespace {

bool ReadPgm(const std::vector<uint8_t>& bytes, BenchPicture& picture, std::string& error) {
    size_t pos = 2;
    auto skipSpace = [&]() {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') pos++;
            } else if (std::isspace(bytes[pos])) {
                pos++;
            } else {
                break;
            }
        }
    };
    auto number = [&]() {
        skipSpace();
        long value = 0;
        bool any = false;
        while (pos < bytes.size() && std::isdigit(bytes[pos]) && value < 1000000) {
            value = value * 10 + (bytes[pos++] - '0');
            any = true;
        }
        return any ? value : -1;
    };
    long cols = number(), rows = number(), maxval = number();
    if (cols < 1 || rows < 1 || maxval != 255 || cols > 65535 || rows > 65535) {
        error = "only 8-bit binary PGM files are read";
        return false;
    }
    pos++;  // the one whitespace byte after the header
    if (bytes.size() < pos + static_cast<size_t>(rows * cols)) {
        error = "the PGM file is truncated";
        return false;
    }
    picture.rows = static_cast<int>(rows);
    picture.cols = static_cast<int>(cols);
    picture.samples.assign(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + rows * cols));
    return true;
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

bool ReadBmp(const std::vector<uint8_t>& b, BenchPicture& picture, std::string& error) {
    if (b.size() < 54) {
        error = "the BMP file is truncated";
        return false;
    }
    uint32_t dataOffset = Le(b, 10, 4);
    uint32_t headerSize = Le(b, 14, 4);
    int32_t width = static_cast<int32_t>(Le(b, 18, 4));
    int32_t height = static_cast<int32_t>(Le(b, 22, 4));
    int bits = static_cast<int>(Le(b, 28, 2));
    uint32_t compression = Le(b, 30, 4);
    bool topDown = height < 0;
    if (topDown) height = -height;
    if (compression != 0 || (bits != 8 && bits != 24) || width < 1 || height < 1 || width > 65535 || height > 65535) {
        error = "only uncompressed 8- or 24-bit BMP files are read";
        return false;
    }
    size_t stride = ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
    if (b.size() < dataOffset + stride * static_cast<size_t>(height)) {
        error = "the BMP file is truncated";
        return false;
    }
    size_t paletteAt = 14 + headerSize;
    picture.rows = height;
    picture.cols = width;
    picture.samples.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int r = 0; r < height; r++) {
        size_t row = dataOffset + stride * static_cast<size_t>(topDown ? r : height - 1 - r);
        for (int c = 0; c < width; c++) {
            int blue, green, red;
            if (bits == 24) {
                blue = b[row + 3 * static_cast<size_t>(c)];
                green = b[row + 3 * static_cast<size_t>(c) + 1];
                red = b[row + 3 * static_cast<size_t>(c) + 2];
            } else {
                size_t entry = paletteAt + 4 * static_cast<size_t>(b[row + static_cast<size_t>(c)]);
                if (entry + 3 > b.size()) {
                    error = "the BMP palette is truncated";
                    return false;
                }
                blue = b[entry];
                green = b[entry + 1];
                red = b[entry + 2];
            }
            picture.samples[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)] =
                static_cast<float>((77 * red + 150 * green + 29 * blue) >> 8);
        }
    }
    return true;
}

}  // namespace

bool ReadPicture(const std::string& path, BenchPicture& picture, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '5') return ReadPgm(bytes, picture, error);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ReadBmp(bytes, picture, error);
    error = "not a PGM (P5) or BMP file";
    return false;
}

bool WritePgm(const std::string& path, const BenchPicture& picture) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P5\n%d %d\n255\n", picture.cols, picture.rows);
    for (float v : picture.samples) std::fputc(static_cast<int>(v) & 0xFF, f);
    return std::fclose(f) == 0;
}

BenchPicture SyntheticPicture(int rows, int cols) {
    BenchPicture p;
    p.rows = rows;
    p.cols = cols;
    p.samples.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    uint32_t state = 12345;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            double x = static_cast<double>(c) / cols, y = static_cast<double>(r) / rows;
            double v = 90 + 60 * x + 30 * std::sin(6.0 * y + 3.0 * x * x);
            if ((x - 0.6) * (x - 0.6) + (y - 0.4) * (y - 0.4) < 0.04) v += 50;  // a bright disc
            if (y > 0.7) v += 25 * std::sin(c * 0.9) * std::sin(r * 0.7);       // fine texture
            state = state * 1103515245u + 12345u;
            v += static_cast<double>((state >> 16) % 9) - 4.0;  // grain
            v = std::floor(v);
            p.samples[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)] =
                static_cast<float>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return p;
}
