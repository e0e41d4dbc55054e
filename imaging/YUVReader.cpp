/*
 * Reads single pictures from raw YUV sequence files, whose layout comes from a text header beside
 * them, and turns them into BGR rows. ReadYUVHeader fills the size, chroma format and picture
 * count; these give the byte offset of a picture, where ReadInto seeks, reads row by row and
 * brings the chroma to 4:2:0 in the reader's planes or the caller's. ConvertYUVFrameDib paints the
 * reader's planes into m_pData, which must be set before. The read methods fetch the header when
 * needed, but AllocateYuvFrame relies on one read earlier.
 */
#include "imaging/YUVReader.h"

#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/YuvPlanes.h"
#include "platform/MessageBox.h"
#include "platform/Memory.h"
#include "platform/TextFormat.h"

using ostrel::platform::AllocArray;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;
using ostrel::platform::ShowMessagef;

static_assert(sizeof(off_t) >= 8, "sequences over 2 GiB need 64-bit file offsets");

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so fclose does not see a file that
// failed to open.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct BlockFree {
    void operator()(uint8_t* p) const { FreeBlock(p); }
};
using Block = std::unique_ptr<uint8_t[], BlockFree>;

std::string Lower(const std::string& s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char above 127 may have; hence the
    // cast through unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A plain cast could wrap a huge header value into a plausible one, 4294967297 into 1, which would
// then pass the range checks.
int SaturateToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

bool IsBlank(const std::string& line) {
    // An empty line counts as blank too, since all_of is true for an empty range.
    return std::all_of(line.begin(), line.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// The lines of a text file, each without its line end and cut to its
// first 255 characters (a value sits at the start of its line). A read
// that fails ends the lines with its errno kept, so that it is never taken
// for the file's end; an interrupted read is tried again (a character
// stdio did not deliver was not taken from the file).
class TextLines {
public:
    // The file is borrowed: it must stay open as long as this object is used.
    explicit TextLines(std::FILE* file) : file_(file) {}
    // False at the end of the file or after a failed read (Error then says why).
    bool Next(std::string& line) {
        line.clear();
        int c = Get();
        // Nothing was read at all. A last line without a line end is still delivered, and the call
        // after it returns false here.
        if (c == EOF) return false;
        // Characters past the 255th are dropped but still consumed; otherwise the tail of a long
        // line would come back as the next line.
        for (; c != EOF && c != '\n'; c = Get())
            if (line.size() < 255) line += static_cast<char>(c);
        // A line broken off by a failed read is refused, because half a number would look like a
        // whole one.
        if (error_ != 0) return false;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
    int Error() const { return error_; }

private:
    int Get() {
        for (;;) {
            // Cleared so that a value left by an earlier call is not taken for the cause of this
            // failure.
            errno = 0;
            const int c = std::getc(file_);
            if (c != EOF || !std::ferror(file_)) return c;
            if (errno != EINTR) {
                error_ = errno ? errno : EIO;
                return EOF;
            }
            // The stream's error flag stays set until cleared, and would make a later plain end of
            // file look like a failure.
            std::clearerr(file_);
        }
    }
    std::FILE* file_;
    int error_ = 0;
};

int RoundDownTo16(int v) { return v - v % 16; }

}  // namespace

// Other names are cut before the first ".yuv" of the file name, else its
// first ".y". Case is ignored in the search and kept in the result; a dot in
// a folder name never cuts the path.
std::string HeaderPathFor(const std::string& path) {
    // The search is limited to the file name and runs on a lower-case copy, while the cut is made
    // in the original: "/a.yuv/Clip.YUV" gives "/a.yuv/Clip.hdr".
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = Lower(path.substr(nameStart));
    size_t cut = std::string::npos;
    // An ending wins over an earlier match, so "a.yuv.yuv" becomes "a.yuv.hdr", while "a.yuv.bak"
    // falls through to the search and becomes "a.hdr".
    if (name.size() > 4 && name.ends_with(".yuv")) cut = name.size() - 4;
    else if (name.size() > 2 && name.ends_with(".y")) cut = name.size() - 2;
    else if ((cut = name.find(".yuv")) == std::string::npos) cut = name.find(".y");
    const std::string stem = cut == std::string::npos ? path : path.substr(0, nameStart + cut);
    return stem + ".hdr";
}

CYUVReader::CYUVReader() = default;

CYUVReader::~CYUVReader() { FreePlanes(); }

void CYUVReader::FreePlanes() {
    FreeBlock(Y);
    FreeBlock(U);
    FreeBlock(V);
    Y = U = V = nullptr;
    // Kept in step with the pointers: the size is 0 whenever the planes are gone.
    allocatedLuma_ = 0;
}

// Parses into local values, checks them all and only then stores them, so a header that is refused
// leaves the reader's fields as they were. Returns 0 on success and 1 after a message.
int CYUVReader::ReadYUVHeader(const std::string& path) {
    const std::string headerPath = HeaderPathFor(path);
    File in(std::fopen(headerPath.c_str(), "r"));
    if (!in) {
        ShowMessage("Header file for image sequence cannot be opened");
        return 1;
    }
    // rows, cols, progressive, chroma format, frames, extra. A value line
    // without a number keeps what the reader held.
    int values[6] = {rows, cols, progressive, chromaFormat, frames, 0};
    int count = 0;
    TextLines lines(in.get());
    std::string line;
    while (count < 6 && lines.Next(line)) {
        if (line.compare(0, 2, "/*") == 0 || IsBlank(line)) continue;
        char* end = nullptr;
        const long long v = std::strtoll(line.c_str(), &end, 10);
        // strtoll leaves end at the start of the line when it finds no number. The line is counted
        // all the same, so the values after it keep their positions.
        if (end != line.c_str()) values[count] = SaturateToInt(v);
        ++count;
    }
    // A value the file holds but could not give is no missing value.
    if (lines.Error() != 0) {
        ShowMessagef("Header file %s cannot be read: %s", headerPath.c_str(),
                     ostrel::platform::SystemReason(lines.Error()).c_str());
        return 1;
    }
    const int newRows = values[0], newCols = values[1], newFrames = values[4], newChroma = values[3],
              newExtra = values[5];
    if (newRows < 0 || newCols < 0) {
        ShowMessage("Image dimensions are negative in header file");
        return 1;
    }
    // Five values are required; the sixth, the extra bytes per picture, may be left out and is
    // then 0.
    if (count < 5) {
        ShowMessage("Header file is not complete");
        return 1;
    }
    if (newRows < YUV_MIN_SIZE || newRows > YUV_MAX_SIZE || newCols < YUV_MIN_SIZE || newCols > YUV_MAX_SIZE) {
        ShowMessagef("Image dimensions in header file must be between %d and %d", YUV_MIN_SIZE, YUV_MAX_SIZE);
        return 1;
    }
    if (newChroma < YUV_CHROMA_Y_ONLY || newChroma > YUV_CHROMA_422_PACKED) {
        ShowMessage("Illegal chroma format in header file");
        return 1;
    }
    if (newFrames < 1) {
        ShowMessage("Number of pictures in header file must be at least 1");
        return 1;
    }
    if (newExtra < 0) {
        ShowMessage("Number of extra bytes per picture is negative in header file");
        return 1;
    }
    rows = newRows;
    cols = newCols;
    progressive = values[2];
    chromaFormat = newChroma;
    frames = newFrames;
    extra = newExtra;
    colour = 1;
    // The display size drops the remainder: 1920 x 1080 is shown as 1920 x 1072. The file is still
    // laid out by cols and rows.
    width = RoundDownTo16(cols);
    height = RoundDownTo16(rows);
    return 0;
}

bool CYUVReader::AllocateYuvFrame() {
    if (rows <= 0 || cols <= 0) {
        ShowMessage("AllocateYuvFrame - No sequence header has been read");
        return false;
    }
    // The old planes go first, so they do not add to the memory needed, and a failure below leaves
    // the reader with none.
    FreePlanes();
    // Sized by the full rows and cols, not by the display size, with a quarter of the luma for
    // each chroma plane: 352 x 288 takes 101376 + 2 * 25344 bytes.
    const size_t luma = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    Y = AllocArray<uint8_t>(luma);
    U = AllocArray<uint8_t>(luma / 4);
    V = AllocArray<uint8_t>(luma / 4);
    if (!Y || !U || !V) {
        // Planes exist together or not at all, so one failed allocation releases the others.
        FreePlanes();
        ShowMessagef("AllocateYuvFrame - Cannot allocate memory for a picture of %d x %d", cols, rows);
        return false;
    }
    allocatedLuma_ = luma;
    return true;
}

// Bytes from the start of one picture to the start of the next, by the file's own size. For 352 x
// 288 without extra bytes that is 152064 in 4:2:0, 202752 in either 4:2:2 layout and 101376 with
// luma only.
int64_t CYUVReader::PictureStride() const {
    const int64_t luma = static_cast<int64_t>(rows) * cols;
    int64_t chroma = 0;  // both chroma planes
    switch (chromaFormat) {
        case YUV_CHROMA_422_PLANAR:
        case YUV_CHROMA_422_PACKED: chroma = 2 * static_cast<int64_t>(rows) * (cols / 2); break;
        case YUV_CHROMA_420_PLANAR: chroma = 2 * static_cast<int64_t>(rows / 2) * (cols / 2); break;
        default: break;
    }
    return extra + luma + chroma;
}

// Pictures count from 1, so picture 3 of such a 4:2:0 file starts at byte 304128. The 64-bit
// product keeps long sequences from overflowing. The extra bytes lie behind the samples of their
// picture, as nothing is skipped before them.
int64_t CYUVReader::PictureOffset(int n) const { return static_cast<int64_t>(n - 1) * PictureStride(); }

int CYUVReader::EnsureHeader(const std::string& path) {
    // While HeaderRead() is true the path is not used and the values held so far apply.
    if (HeaderRead()) return 0;
    if (ReadYUVHeader(path) != 0) {
        ShowMessagef("Problem with header file of %s", path.c_str());
        return 1;
    }
    return 0;
}

int CYUVReader::ClampPictureNumber(int n) const {
    // cols is 0 as long as no header has given a size, and then frames is no limit to clamp to.
    if (n > frames && cols != 0) {
        ShowMessagef("Cannot read picture %d. Reading last picture\n in sequence instead (number %d).", n, frames);
        return frames;
    }
    if (n < 1) {
        ShowMessagef("Cannot read picture %d.\nReading picture 1 in sequence instead.", n);
        return 1;
    }
    return n;
}

int CYUVReader::ReadPicture(const std::string& path, int n) {
    // The header comes first so that the very first read is clamped too.
    if (EnsureHeader(path) != 0) return 1;
    // Out-of-range numbers are moved to the nearest picture here, whereas a direct call of
    // ReadPicYUV leaves them to ReadInto, which refuses them.
    return ReadPicYUV(path, ClampPictureNumber(n));
}

int CYUVReader::ReadYUV(const std::string& path, int n, uint8_t* frame[3]) {
    return ReadIntoFrame(path, n, frame, /*fullSize=*/false);
}

int CYUVReader::ReadFullYUV(const std::string& path, int n, uint8_t* frame[3]) {
    return ReadIntoFrame(path, n, frame, /*fullSize=*/true);
}

int CYUVReader::ReadIntoFrame(const std::string& path, int n, uint8_t* frame[3], bool fullSize) {
    if (EnsureHeader(path) != 0) return 1;
    n = ClampPictureNumber(n);
    // The planes must come from the caller; none is allocated here, and all three are needed even
    // for a sequence with luma only.
    if (!frame || !frame[0] || !frame[1] || !frame[2]) {
        ShowMessage("ReadYUV-error, memory blocks named frame[] not allocated");
        return 1;
    }
    colour = 1;
    // The size is read only after the header: the clip's own sides or the view's.
    return fullSize ? ReadInto(path, n, frame[0], frame[1], frame[2], cols, rows)
                    : ReadInto(path, n, frame[0], frame[1], frame[2], width, height);
}

int CYUVReader::ReadPicYUV(const std::string& path, int n) {
    if (EnsureHeader(path) != 0) return 1;
    colour = 1;
    width = RoundDownTo16(cols);
    height = RoundDownTo16(rows);
    if (!Y || !U || !V) {
        ShowMessage("ReadPicYUV - Programming error: Call AllocateYuvFrame() prior to ReadPicYUV");
        // After the message the planes are made anyway, so the read can still succeed.
        if (!AllocateYuvFrame()) return 1;
    } else if (allocatedLuma_ < static_cast<size_t>(rows) * static_cast<size_t>(cols)) {
        // Planes made for an earlier, smaller header.
        if (!AllocateYuvFrame()) return 1;
    }
    return ReadInto(path, n, Y, U, V, width, height);
}

// The common end of the read paths. The row layout in the file follows cols and rows, while
// outWidth sets the row length of the output; chroma rows take half of each. Returns 0, or 1 after
// a message, and the output may then be partly written.
int CYUVReader::ReadInto(const std::string& path, int n, uint8_t* y, uint8_t* u, uint8_t* v, int outWidth,
                         int outHeight) {
    if (chromaFormat < YUV_CHROMA_Y_ONLY || chromaFormat > YUV_CHROMA_422_PACKED) {
        ShowMessage("Illegal chroma format in yuv file");
        return 1;
    }
    if (n < 1 || n > frames) {
        ShowMessagef("Cannot read picture %d of %s: the sequence has %d pictures", n, path.c_str(), frames);
        return 1;
    }
    // Remains 0 when the file merely ends too early; a failed open, seek, read or allocation
    // leaves its error number.
    lastReadError_ = 0;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        lastReadError_ = errno ? errno : EIO;
        ShowMessagef("Cannot open file %s", path.c_str());
        return 1;
    }
    // A file that ends early and a read that fails are told apart: the
    // second is named, and neither is taken for the sequence's end.
    int readError = 0;
    // Reports by the state of readError and returns 1, so that the failing branches can end with
    // one return.
    auto truncated = [&] {
        lastReadError_ = readError;
        if (readError != 0)
            ShowMessagef("Cannot read picture %d of %s: %s", n, path.c_str(),
                         ostrel::platform::SystemReason(readError).c_str());
        else
            ShowMessagef("Cannot read picture %d: file %s ends before the picture does", n, path.c_str());
        return 1;
    };
    // A seek beyond the end of a file succeeds, so a missing picture shows up only at the first
    // row read.
    if (::fseeko(file.get(), static_cast<off_t>(PictureOffset(n)), SEEK_SET) != 0) {
        readError = errno ? errno : EIO;
        return truncated();
    }

    const size_t w = static_cast<size_t>(outWidth);
    const size_t halfW = w / 2;
    const size_t halfCols = static_cast<size_t>(cols) / 2;
    // Large enough for the longest row, the packed one with two bytes per pixel; the planar
    // formats use the front part.
    std::vector<uint8_t> row(2 * static_cast<size_t>(cols));
    // An interrupted read is tried again; any other failure is kept for
    // the message.
    auto readRow = [&](size_t bytes) {
        size_t got = 0;
        for (;;) {
            errno = 0;
            // fread may deliver part of a row before it is interrupted; got keeps that part, and
            // the next try asks only for the rest.
            got += std::fread(row.data() + got, 1, bytes - got, file.get());
            if (got == bytes) return true;
            if (!std::ferror(file.get())) return false;  // the end of the file
            if (errno != EINTR) {
                readError = errno ? errno : EIO;
                return false;
            }
            std::clearerr(file.get());
        }
    };
    // Each row of the file is cut to the display width.
    auto readLuma = [&] {
        for (int r = 0; r < rows; ++r) {
            if (!readRow(static_cast<size_t>(cols))) return false;
            std::memcpy(y + r * w, row.data(), w);
        }
        return true;
    };
    // A 4:2:2 chroma plane into a work buffer of `outHeight` rows.
    auto readChroma422 = [&](uint8_t* work) {
        for (int r = 0; r < rows; ++r) {
            // Rows below outHeight are read as well, though not kept, because the next plane
            // starts right behind them in the file.
            if (!readRow(halfCols)) return false;
            if (r < outHeight) std::memcpy(work + r * halfW, row.data(), halfW);
        }
        return true;
    };
    // The work buffer holds a chroma plane at full height, since the filter for one output row
    // also needs rows well above and below it.
    auto allocWork = [&] { return Block(AllocArray<uint8_t>(static_cast<size_t>(outHeight) * halfW)); };
    auto noMemory = [&] {
        lastReadError_ = ENOMEM;
        ShowMessagef("ReadPicYUV - Cannot allocate memory for picture %d of %s", n, path.c_str());
        return 1;
    };

    switch (chromaFormat) {
        case YUV_CHROMA_Y_ONLY:
            if (!readLuma()) return truncated();
            // 128 is the zero point of the chroma samples, so the picture comes out grey.
            std::memset(u, 128, halfW * static_cast<size_t>(outHeight / 2));
            std::memset(v, 128, halfW * static_cast<size_t>(outHeight / 2));
            break;
        case YUV_CHROMA_422_PLANAR: {
            if (!readLuma()) return truncated();
            // One buffer serves both planes: U is filtered into its output before V overwrites it.
            Block work = allocWork();
            if (!work) return noMemory();
            if (!readChroma422(work.get())) return truncated();
            YuvChroma422To420(work.get(), u, outWidth, outHeight, progressive != 0);
            if (!readChroma422(work.get())) return truncated();
            YuvChroma422To420(work.get(), v, outWidth, outHeight, progressive != 0);
            break;
        }
        case YUV_CHROMA_420_PLANAR:
            if (!readLuma()) return truncated();
            // In the file the U plane precedes the V plane, each with half the rows and half the
            // columns.
            for (uint8_t* plane : {u, v}) {
                for (int r = 0; r < rows / 2; ++r) {
                    if (!readRow(halfCols)) return truncated();
                    std::memcpy(plane + r * halfW, row.data(), halfW);
                }
            }
            break;
        case YUV_CHROMA_422_PACKED: {
            Block workU = allocWork();
            Block workV = allocWork();
            if (!workU || !workV) return noMemory();
            for (int r = 0; r < rows; ++r) {
                // Four bytes describe two pixels side by side, so a row takes twice cols bytes.
                if (!readRow(2 * static_cast<size_t>(cols))) return truncated();
                uint8_t* yRow = y + r * w;
                const bool keepChroma = r < outHeight;
                for (size_t g = 0; g < halfCols; ++g) {
                    const uint8_t* group = row.data() + 4 * g;  // U, Y, V, Y
                    // These tests cut the row on the right: with cols 360 and an output width of
                    // 352, group 176 would start at pixel 352 and is dropped.
                    if (2 * g < w) yRow[2 * g] = group[1];
                    if (2 * g + 1 < w) yRow[2 * g + 1] = group[3];
                    if (keepChroma && g < halfW) {
                        workU[r * halfW + g] = group[0];
                        workV[r * halfW + g] = group[2];
                    }
                }
            }
            YuvChroma422To420(workU.get(), u, outWidth, outHeight, progressive != 0);
            YuvChroma422To420(workV.get(), v, outWidth, outHeight, progressive != 0);
            break;
        }
    }
    return 0;
}

void CYUVReader::ConvertYUVFrameDib() {
    if (!m_pData) {
        ShowMessage(
            "ConvertYUVFrameDib - Programming Error\nPointer m_pData MUST be set by calling routine\nChange your "
            "C-code");
        return;
    }
    if (!Y || !U || !V) {
        ShowMessage("ConvertYUVFrameDib - No picture has been read");
        return;
    }
    const size_t w = static_cast<size_t>(width);
    // Rows of a DIB are padded to a multiple of 4 bytes: 18 pixels take 54 bytes and get (54 + 3)
    // & ~3 = 56. The caller's buffer must hold height rows of this length.
    const size_t stride = (3 * w + 3) & ~static_cast<size_t>(3);
    for (int r = 0; r < height; ++r) {
        uint8_t* out = m_pData + static_cast<size_t>(height - 1 - r) * stride;  // bottom-up
        const uint8_t* yRow = Y + r * w;
        // One chroma sample covers a block of 2 x 2 pixels, so rows 6 and 7 both use chroma row 3.
        const size_t chromaRow = static_cast<size_t>(r / 2) * (w / 2);
        for (size_t c = 0; c < w; ++c) {
            BgrPixel p;
            if (colour == 1) p = YuvToBgr(yRow[c], U[chromaRow + c / 2], V[chromaRow + c / 2]);
            else p = {yRow[c], yRow[c], yRow[c]};
            out[3 * c] = p.blue;
            out[3 * c + 1] = p.green;
            out[3 * c + 2] = p.red;
        }
    }
}

// Halves the number of chroma rows with a vertical filter; the columns stay as they are. width and
// height are those of the luma, so in holds height rows of width / 2 samples and out half as many
// rows. The two must not overlap, because later output rows read input rows that earlier ones
// would have overwritten.
void YuvChroma422To420(const uint8_t* in, uint8_t* out, int width, int height, bool progressive) {
    const size_t cw = static_cast<size_t>(std::max(width, 0) / 2);
    // Too small for a single output row: out is left untouched.
    if (cw == 0 || height < 2) return;
    const int outRows = height / 2;

    // One output row: twelve taps on input rows base + offset, with the row
    // index held inside [lo, hi]. The weights add up to 512.
    auto filterRow = [&](int outRow, int base, const int (&offsets)[12], const int (&weights)[12], int lo, int hi) {
        const uint8_t* src[12];
        // Holding the index repeats the border row: for output row 0 the offsets -5 to -1 all read
        // row 0 in the progressive case.
        for (int t = 0; t < 12; ++t) src[t] = in + static_cast<size_t>(std::clamp(base + offsets[t], lo, hi)) * cw;
        uint8_t* dst = out + static_cast<size_t>(outRow) * cw;
        for (size_t c = 0; c < cw; ++c) {
            // Starts at half of 512, so the shift by 9 rounds to the nearest value.
            int sum = 256;
            for (int t = 0; t < 12; ++t) sum += weights[t] * src[t][c];
            // Negative weights can push the result below 0 or above 255 at sharp edges, and the
            // cast alone would wrap it.
            dst[c] = static_cast<uint8_t>(std::clamp(sum >> 9, 0, 255));
        }
    };

    if (progressive) {
        // The weights are symmetric around the middle between rows i and i + 1, so each output row
        // lies halfway between its two input rows.
        static constexpr int offsets[12] = {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6};
        static constexpr int weights[12] = {5, 11, -21, -37, 70, 228, 228, 70, -37, -21, 11, 5};
        for (int i = 0; i / 2 < outRows; i += 2) filterRow(i / 2, i, offsets, weights, 0, height - 1);
        return;
    }
    // Interlaced: each field on its own rows.
    static constexpr int topOffsets[12] = {-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12};
    // Even offsets from a base divisible by 4 stay on even rows, the top field. Row 0 weighs more
    // than row 2, so the result lies nearer to the upper one.
    static constexpr int topWeights[12] = {8, 5, -30, -18, 113, 242, 192, 35, -38, -10, 11, 2};
    static constexpr int bottomOffsets[12] = {-9, -7, -5, -3, -1, 1, 3, 5, 7, 9, 11, 13};
    // The top weights in reverse order: the bottom field leans towards its lower row, offset 3.
    static constexpr int bottomWeights[12] = {2, 11, -10, -38, 35, 192, 242, 113, -18, -30, 5, 8};
    // Four input rows yield two output rows, one per field: i = 4 gives output row 2 from even
    // rows and row 3 from odd rows.
    for (int i = 0; i < height; i += 4) {
        // With an even height the limits 0 and height - 2 are both even, so the held index stays
        // in the top field; 1 and height - 1 do the same for the bottom field.
        if (i / 2 < outRows) filterRow(i / 2, i, topOffsets, topWeights, 0, height - 2);
        // When height / 2 is odd the last group has room for a top row only: height 6 gives 3
        // output rows, and row 3 is left out.
        if (i / 2 + 1 < outRows) filterRow(i / 2 + 1, i, bottomOffsets, bottomWeights, 1, height - 1);
    }
}
