#pragma once
// CYUVReader: raw YUV and Y sequences described by a ".hdr" text file of the
// same stem. Reads any picture into one luminance and two 4:2:0 chrominance
// byte planes (4:2:2 material is filtered down on the way) and turns the
// planes into the bits of a bottom-up 24-bit bitmap.
//
// Header file: lines starting "/*" are comments, empty lines are skipped,
// every other line gives one value (a decimal integer at its start):
// rows, cols, progressive flag, chroma format, frames and, optionally, the
// number of extra bytes that follow each picture.
#include <cstdint>
#include <string>

// Chroma formats of the header.
inline constexpr int YUV_CHROMA_Y_ONLY = 0;       // luminance only
inline constexpr int YUV_CHROMA_422_PLANAR = 1;   // Y, U rows x cols/2, V likewise
inline constexpr int YUV_CHROMA_420_PLANAR = 2;   // Y, U rows/2 x cols/2, V likewise
inline constexpr int YUV_CHROMA_422_PACKED = 3;   // groups of U, Y, V, Y

// Picture sizes a header may give.
inline constexpr int YUV_MIN_SIZE = 16;
inline constexpr int YUV_MAX_SIZE = 16384;

// The header beside a sequence: the sequence path without its ".yuv" or ".y"
// extension, followed by ".hdr" (the name the writer gives it), so
// "Foo.YUV" finds "Foo.hdr".
std::string HeaderPathFor(const std::string& path);

class CYUVReader {
public:
    CYUVReader();
    ~CYUVReader();
    CYUVReader(const CYUVReader&) = delete;
    CYUVReader& operator=(const CYUVReader&) = delete;

    // Picture size for display: cols and rows rounded down to multiples of 16.
    int width = 0;
    int height = 0;
    int progressive = 0;  // non-zero: progressive chroma filter, else the field filter
    int colour = 0;       // 1 after every header read or picture read; other values give grey bitmaps
    int frames = 0;       // pictures in the file
    int cols = 0;         // picture size in the file
    int rows = 0;
    int extra = 0;        // bytes after each picture
    int chromaFormat = 0;

    // Bits of a bottom-up 24-bit bitmap of width x height, set by the caller
    // before ConvertYUVFrameDib.
    uint8_t* m_pData = nullptr;

    // Planes owned by the reader: Y of rows * cols bytes, U and V of
    // (rows * cols) / 4. After a read Y holds the luminance at row stride
    // width, U and V the 4:2:0 chrominance at row stride width / 2.
    uint8_t* Y = nullptr;
    uint8_t* U = nullptr;
    uint8_t* V = nullptr;

    // Reads the header beside the sequence at `path` (the caller's string is
    // not changed): 0 when it was read and every value is in range, else 1
    // after a message; a refused header leaves the reader as it was. A read
    // of the header that fails refuses it with the file and the reason (an
    // interrupted read is tried again).
    int ReadYUVHeader(const std::string& path);

    // (Re)allocates the three planes for the current rows and cols. False,
    // after a message, when memory runs out or no header has been read.
    bool AllocateYuvFrame();

    // Picture n (from 1) into the reader's planes; a number outside the
    // sequence is clamped after a message. 0 on success, else 1.
    int ReadPicture(const std::string& path, int n);
    // Picture n into the reader's planes without clamping. 0 or 1.
    int ReadPicYUV(const std::string& path, int n);
    // As ReadPicture, into planes the caller owns, sized as the reader's
    // (Y rows * cols bytes, U and V (rows * cols) / 4 bytes).
    int ReadYUV(const std::string& path, int n, uint8_t* frame[3]);
    // As ReadYUV, at the file's full size: Y cols x rows, U and V
    // (cols / 2) x (rows / 2), each plane's row stride its width (the
    // encoder codes the whole picture).
    int ReadFullYUV(const std::string& path, int n, uint8_t* frame[3]);
    // Why the last picture read failed: the errno of the open or read (ENOMEM
    // for its work memory), 0 when the file ended before the picture did or
    // the read succeeded.
    int LastReadError() const { return lastReadError_; }

    // The reader's planes into the bits at m_pData (bottom-up, rows padded
    // to 4 bytes), by the one YUV-to-RGB rule of YuvPlanes.h.
    void ConvertYUVFrameDib();

    // Bytes from the start of one picture to the start of the next.
    int64_t PictureStride() const;
    // Where picture n (from 1) starts in the sequence file.
    int64_t PictureOffset(int n) const;

private:
    bool HeaderRead() const { return rows != 0 && cols != 0 && frames != 0; }
    // Reads the header when none has been read yet: 0 or 1 after a message.
    int EnsureHeader(const std::string& path);
    // Clamps a picture number into the sequence, with the user's message.
    int ClampPictureNumber(int n) const;
    // Reads into planes of outWidth columns (luma stride) and outHeight rows
    // kept for the chroma filter.
    int ReadInto(const std::string& path, int n, uint8_t* y, uint8_t* u, uint8_t* v, int outWidth, int outHeight);
    // ReadYUV and ReadFullYUV: checks frame[], then reads at the view size or the full size.
    int ReadIntoFrame(const std::string& path, int n, uint8_t* frame[3], bool fullSize);
    void FreePlanes();

    size_t allocatedLuma_ = 0;  // rows * cols the planes were allocated for
    int lastReadError_ = 0;
};

// 4:2:2 to 4:2:0 vertical chroma filter: `in` holds at least `height` rows
// of `width` / 2 samples, `out` receives `height` / 2 rows at the same row
// stride. Progressive material uses the frame filter; interlaced material
// filters each field separately. Results are clamped to 0..255.
void YuvChroma422To420(const uint8_t* in, uint8_t* out, int width, int height, bool progressive);
