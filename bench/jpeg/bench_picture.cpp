#include "bench/jpeg/bench_picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileReading.h"
#include "platform/FileWriting.h"
#include "platform/TextFormat.h"

void* AllocateLarge(size_t bytes) {
    constexpr size_t kHuge = size_t{2} << 20;
    if (bytes < 2 * kHuge) {
        if (void* p = std::malloc(bytes ? bytes : 1)) return p;
        throw std::bad_alloc();
    }
    const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    void* p = std::aligned_alloc(kHuge, rounded);
    if (!p) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without it the block works all the same
    return p;
}

void FreeLarge(void* block) { std::free(block); }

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
    // INT32_MIN has no positive twin: leave it negative so the range check refuses it.
    if (topDown && height != INT32_MIN) height = -height;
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

namespace {

// "cannot read PATH: REASON" for a read that failed with errno `err`.
std::string CannotRead(const std::string& path, int err) {
    return "cannot read " + path + ": " + ostrel::platform::SystemReason(err ? err : EIO);
}

// The picture file read in order through its descriptor, by the shared
// retrying read: an interrupted read is made again, and a read that fails
// ends the bytes with its errno kept in `error`, never taken for the end.
class PictureSource {
public:
    explicit PictureSource(int fd) : fd_(fd), buffer_(size_t{64} << 10) {}

    // The next byte, or EOF at the end or after a failed read.
    int Get() {
        if (at_ == end_ && !Fill()) return EOF;
        return buffer_[at_++];
    }
    // Up to `size` bytes: fewer only at the end or after a failed read.
    size_t Read(uint8_t* data, size_t size) {
        size_t done = 0;
        while (done < size && (at_ < end_ || Fill())) {
            const size_t n = std::min(size - done, end_ - at_);
            std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(at_),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(at_ + n), data + done);
            at_ += n;
            done += n;
        }
        return done;
    }
    // The bytes taken so far.
    uint64_t Position() const { return taken_ - (end_ - at_); }
    int error = 0;

private:
    bool Fill() {
        if (error || ended_) return false;
        const ssize_t got = ostrel::platform::ReadRetrying(fd_, buffer_.data(), buffer_.size());
        if (got < 0) error = errno;
        if (got <= 0) {
            ended_ = got == 0;
            return false;
        }
        at_ = 0;
        end_ = static_cast<size_t>(got);
        taken_ += end_;
        return true;
    }
    int fd_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, end_ = 0;
    uint64_t taken_ = 0;
    bool ended_ = false;
};

// The rest of a file of `size` bytes (the first two taken already, in
// `magic`). False with the reason in `error` when a read fails or the file
// shrank meanwhile.
bool ReadWholeFile(PictureSource& in, const uint8_t magic[2], uint64_t size, const std::string& path,
                   std::vector<uint8_t>& bytes, std::string& error) {
    bytes.assign(magic, magic + 2);
    bytes.resize(static_cast<size_t>(std::max<uint64_t>(size, 2)));
    if (in.Read(bytes.data() + 2, bytes.size() - 2) == bytes.size() - 2) return true;
    error = in.error ? CannotRead(path, in.error) : "the BMP file is truncated";
    return false;
}

// The header of a binary PGM ("P5", width, height, maxval, then one blank)
// read byte by byte from just after the magic number: comments ('#' to the
// end of the line, of any length) may stand wherever blanks may, and, as
// netpbm's own reader takes them, one right after the maxval ends the
// header with its line end. False when it is not such a header, or when a
// read fails (then in.error holds its errno).
bool ReadPgmHeader(PictureSource& in, long& cols, long& rows, long& maxval) {
    // A failed read ends the header as the end of the file would, and is
    // kept: the caller names it rather than the header.
    auto next = [&] { return in.Get(); };
    auto skipComment = [&] {
        int c;
        do c = next();
        while (c != EOF && c != '\n' && c != '\r');
        return c != EOF;
    };
    // A number after blanks and comments; `end` is the byte that ended it.
    auto number = [&](int& end) -> long {
        int c = next();
        for (;; c = next()) {
            if (c == '#') {
                if (!skipComment()) return -1;
            } else if (c == EOF || !std::isspace(c)) {
                break;
            }
        }
        long value = 0;
        bool any = false;
        for (; c != EOF && std::isdigit(c); c = next()) {
            if (value < 1000000) value = value * 10 + (c - '0');
            any = true;
        }
        end = c;
        return any ? value : -1;
    };
    int end = 0;
    cols = number(end);
    if (end == '#' && !skipComment()) return false;
    rows = number(end);
    if (end == '#' && !skipComment()) return false;
    maxval = number(end);
    // The one blank before the samples, or a comment in its place.
    const bool whole = end == '#' ? skipComment() : end != EOF && std::isspace(end);
    return whole && !in.error;
}

// A PGM's samples go straight into the floats, a large block at a time,
// so no byte copy of the picture is held beside them.
bool ReadPgmFile(PictureSource& in, const struct stat& st, const std::string& path, BenchPicture& picture,
                 std::string& error) {
    // The header is read up to its end however long its comments are: a
    // regular file has an end, and the samples must be there before the
    // picture is allocated, so that a header alone does not cost the
    // memory of the size it declares.
    if (!S_ISREG(st.st_mode)) {
        error = "the picture must be a regular file";
        return false;
    }
    long cols = 0, rows = 0, maxval = 0;
    const bool header = ReadPgmHeader(in, cols, rows, maxval);
    if (in.error) {
        error = CannotRead(path, in.error);
        return false;
    }
    if (!header || cols < 1 || rows < 1 || maxval != 255 || cols > 65535 || rows > 65535) {
        error = "only 8-bit binary PGM files are read";
        return false;
    }
    const size_t total = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    if (static_cast<uint64_t>(st.st_size) < in.Position() + total) {
        error = "the PGM file is truncated";
        return false;
    }
    picture.rows = static_cast<int>(rows);
    picture.cols = static_cast<int>(cols);
    picture.samples.resize(total);
    size_t done = 0;
    std::vector<uint8_t> block(size_t{1} << 20);
    while (done < total) {
        const size_t want = std::min(block.size(), total - done);
        const size_t got = in.Read(block.data(), want);
        for (size_t i = 0; i < got; i++) picture.samples[done + i] = block[i];
        done += got;
        if (got < want) break;
    }
    // A read that failed is no end of the file.
    if (in.error) {
        error = CannotRead(path, in.error);
        return false;
    }
    if (done < total) {
        error = "the PGM file is truncated";  // it shrank while being read
        return false;
    }
    return true;
}

}  // namespace

bool ReadPicture(const std::string& path, BenchPicture& picture, std::string& error) {
    const int fd = ostrel::platform::OpenForReading(path);
    if (fd < 0) {
        error = CannotRead(path, errno);
        return false;
    }
    const bool ok = ReadPicture(fd, path, picture, error);
    ::close(fd);
    return ok;
}

bool ReadPicture(int fd, const std::string& path, BenchPicture& picture, std::string& error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = CannotRead(path, errno);
        return false;
    }
    // A folder opens, and its first read fails: it is no damaged picture.
    if (S_ISDIR(st.st_mode)) {
        error = "cannot read " + path + ": it is a folder";
        return false;
    }
    PictureSource in(fd);
    uint8_t magic[2] = {0, 0};
    const bool two = in.Read(magic, 2) == 2;
    bool ok = false;
    try {
        if (in.error) {
            error = CannotRead(path, in.error);
        } else if (two && magic[0] == 'P' && magic[1] == '5') {
            ok = ReadPgmFile(in, st, path, picture, error);
        } else if (two && magic[0] == 'B' && magic[1] == 'M' && !S_ISREG(st.st_mode)) {
            error = "the picture must be a regular file";
        } else if (two && magic[0] == 'B' && magic[1] == 'M') {
            std::vector<uint8_t> bytes;
            ok = ReadWholeFile(in, magic, static_cast<uint64_t>(st.st_size), path, bytes, error) &&
                 ReadBmp(bytes, picture, error);
        } else {
            error = "not a PGM (P5) or BMP file";
        }
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the picture of " + path;
        ok = false;
    }
    return ok;
}

int WritePgm(std::FILE* f, const BenchPicture& picture) {
    // The errno of the write that failed, taken at once: the stream keeps
    // only a flag, and a later flush finds its buffer dropped.
    errno = 0;
    if (std::fprintf(f, "P5\n%d %d\n255\n", picture.cols, picture.rows) < 0) return errno ? errno : EIO;
    std::vector<uint8_t> block(size_t{1} << 20);
    for (size_t at = 0; at < picture.samples.size(); at += block.size()) {
        const size_t n = std::min(block.size(), picture.samples.size() - at);
        for (size_t i = 0; i < n; i++)
            block[i] = static_cast<uint8_t>(static_cast<int>(picture.samples[at + i]) & 0xFF);
        if (std::fwrite(block.data(), 1, n, f) != n) return errno ? errno : EIO;
    }
    if (std::fflush(f) != 0) return errno ? errno : EIO;
    return 0;
}

bool WritePgm(const std::string& path, const BenchPicture& picture) {
    // Under a temporary name first: a failed write leaves the old file.
    return ostrel::platform::WriteFileReplacing(path, [&](const std::string& target) {
        std::FILE* f = std::fopen(target.c_str(), "wb");
        if (!f) return errno;
        const int written = WritePgm(f, picture);
        const int closed = ostrel::platform::CloseChecked(f);
        return written ? written : closed;
    }) == 0;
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
