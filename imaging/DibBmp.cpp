// BMP files of CDib: pictures of 1, 4, 8, 24 or 32 bits with a classic info
// header (or one of its later extensions), bottom-up or top-down, plain or
// run-length coded (RLE8, RLE4), are read into the classic bottom-up layout
// (32-bit pixels become 24-bit ones, their alpha dropped); pictures are
// written with the classic header. A read that fails is a failure with the
// system's reason, never the end of the file.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>

#include "imaging/BmpMasks.h"
#include "imaging/BmpRle.h"
#include "imaging/Dib.h"
#include "imaging/PictureLimits.h"
#include "platform/FileReading.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

using ostrel::platform::ShowMessage;

namespace {
constexpr const char* kRoutine = "LoadDibFile";
constexpr const char* kNotBitmap = "This isn't a bitmap file!";
constexpr const char* kColorsNotSupported =
    "Sorry, Number of colors not supported.\r\nPlease convert to 8/24 bit bmp or tga file.";
constexpr const char* kCompressed =
    "Sorry, compressed bitmaps are not supported.\r\nPlease convert to an uncompressed 8/24 bit bmp file.";
constexpr const char* kHeaderNotSupported =
    "Sorry, this bitmap header format is not supported.\r\nPlease convert to 8/24 bit bmp file.";
constexpr const char* kDamaged = "Sorry, the bitmap file is damaged or incomplete.";
constexpr const char* kNoMemory = "LoadDibFile - Memory allocation problem";

// biCompression values.
constexpr uint32_t kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;
// Where the colour masks lie: inside the longer headers, right after the
// classic one.
constexpr size_t kMasksAt = 14 + kBitmapInfoHeaderSize;

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// What ReadAt returns when the file ends before the bytes asked for.
constexpr int kFileEnded = -1;

// Reads `bytes` at `offset`: 0, kFileEnded, or the errno of the seek or
// read that failed (an interrupted read is made again).
int ReadAt(int fd, uint64_t offset, void* out, size_t bytes) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return errno;
    auto* to = static_cast<uint8_t*>(out);
    while (bytes > 0) {
        const ssize_t got = ostrel::platform::ReadRetrying(fd, to, bytes);
        if (got < 0) return errno;
        if (got == 0) return kFileEnded;
        to += got;
        bytes -= static_cast<size_t>(got);
    }
    return 0;
}

struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

template <class T>
struct BlockFree {
    void operator()(T* p) const { ostrel::platform::FreeBlock(p); }
};
using Bytes = std::unique_ptr<uint8_t[], BlockFree<uint8_t>>;

// How the pixels of a file are stored.
enum class PixelCoding { Plain, Rle, Masked32 };

// What the file holds, once its headers are found sound.
struct BmpLayout {
    BitmapInfoHeader header{};
    PixelCoding coding = PixelCoding::Plain;
    ostrel::imaging::BmpMasks masks;
    bool topDown = false;
    uint32_t rows = 0;
    int bitCount = 0;            // of the picture as loaded: 32-bit files become 24-bit
    uint32_t tableEntries = 0;   // colour-table entries the picture keeps
    uint32_t fileEntries = 0;    // entries the file holds
    uint64_t tableStart = 0;
    uint64_t dataStart = 0;      // the pixel data in the file
    uint64_t dataSize = 0;
    uint64_t stride = 0;         // of the picture as loaded
    uint64_t bitsSize = 0;
    uint64_t storageSize = 0;
};

// The masks of a 32-bit file; false (damaged) when the file lacks them or
// they are unsound. Headers of 56 bytes and more hold an alpha mask too, and
// a classic header is followed by one with BI_ALPHABITFIELDS; a 52-byte
// header has room for three masks only, whatever its compression says.
bool ReadMasks(const uint8_t* head, size_t headBytes, uint32_t headerSize, uint32_t compression,
               ostrel::imaging::BmpMasks* masks) {
    if (compression == 0) {
        *masks = ostrel::imaging::DefaultBmpMasks();
        return true;
    }
    const size_t count = headerSize >= 56 || (headerSize == 40 && compression == kAlphaBitfields) ? 4 : 3;
    if (headBytes < kMasksAt + 4 * count) return false;
    const uint8_t* m = head + kMasksAt;
    return ostrel::imaging::MakeBmpMasks(ReadU32(m), ReadU32(m + 4), ReadU32(m + 8), count == 4 ? ReadU32(m + 12) : 0,
                                         masks);
}

// Checks the headers of a file whose first `headBytes` bytes (the file
// header, the info header and the largest colour table) are in `head`:
// true with the layout, or false after the message that refuses it.
bool ReadLayout(const uint8_t* head, size_t headBytes, uint64_t fileSize, BmpLayout* out) {
    if (headBytes < sizeof(BitmapFileHeader) || head[0] != 'B' || head[1] != 'M') {
        ShowMessage(kNotBitmap);
        return false;
    }
    if (headBytes < 14 + 4) {
        ShowMessage(kDamaged);
        return false;
    }
    const uint32_t offBits = ReadU32(&head[10]);
    const uint32_t headerSize = ReadU32(&head[14]);
    // 40: the classic header; 52, 56, 108, 124: its later extensions, whose
    // first 40 bytes have the same layout. The older 12-byte header is not.
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124) {
        ShowMessage(headerSize < 40 ? kHeaderNotSupported : kDamaged);
        return false;
    }
    // A picture above the limits is named by its size, whatever else is
    // wrong with the file (its depth, its compression, missing rows).
    if (headBytes >= 14 + 12) {
        const int64_t width = static_cast<int32_t>(ReadU32(&head[18]));
        const int64_t height = static_cast<int32_t>(ReadU32(&head[22]));
        if (width > 0 && height != 0 && height != INT32_MIN &&
            !ostrel::imaging::CheckPictureLimits(kRoutine, width, height < 0 ? -height : height))
            return false;
    }
    if (14 + headerSize > headBytes) {
        ShowMessage(kDamaged);
        return false;
    }
    BmpLayout layout;
    BitmapInfoHeader& header = layout.header;
    std::memcpy(&header, &head[14], sizeof header);
    const int fileBits = header.biBitCount;
    if (fileBits != 1 && fileBits != 4 && fileBits != 8 && fileBits != 24 && fileBits != 32) {
        ShowMessage(kColorsNotSupported);
        return false;
    }
    const uint32_t compression = header.biCompression;
    const bool rle = compression == kRle8 || compression == kRle4;
    const bool masked = compression == kBitfields || compression == kAlphaBitfields;
    if (compression != kBitmapRgb && !rle && !masked) {  // JPEG, PNG and the like
        ShowMessage(kCompressed);
        return false;
    }
    // Runs fit one depth each and masks 32-bit pixels only (16-bit ones are
    // refused above); rows of runs cannot be read from the top down, and the
    // height of -2^31 has no size.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN ||
        (compression == kRle8 && fileBits != 8) || (compression == kRle4 && fileBits != 4) ||
        (masked && fileBits != 32) || (rle && header.biHeight < 0) ||
        (fileBits == 32 && !ReadMasks(head, headBytes, headerSize, compression, &layout.masks))) {
        ShowMessage(kDamaged);
        return false;
    }
    layout.coding = rle ? PixelCoding::Rle : fileBits == 32 ? PixelCoding::Masked32 : PixelCoding::Plain;
    layout.topDown = header.biHeight < 0;
    layout.rows = static_cast<uint32_t>(layout.topDown ? -static_cast<int64_t>(header.biHeight) : header.biHeight);
    layout.bitCount = fileBits == 32 ? 24 : fileBits;

    // Colour table: palette pictures keep a full table, so every pixel index
    // has an entry; a table in a 24- or 32-bit file is skipped (without an
    // offset to the pixels, they follow it). The masks of a classic header
    // come before it.
    const bool palette = fileBits <= 8;
    layout.tableEntries = palette ? 1u << fileBits : 0;
    layout.fileEntries = palette ? (header.biClrUsed ? header.biClrUsed : layout.tableEntries) : 0;
    const uint32_t masksAfterHeader = headerSize == 40 && masked ? (compression == kAlphaBitfields ? 16 : 12) : 0;
    layout.tableStart = 14 + static_cast<uint64_t>(headerSize) + masksAfterHeader;
    const uint64_t tableEnd = layout.tableStart + 4ull * layout.fileEntries;
    layout.dataStart = offBits != 0 ? offBits : palette ? tableEnd : layout.tableStart + 4ull * header.biClrUsed;
    const uint64_t width = static_cast<uint64_t>(header.biWidth);
    layout.stride = DibRowStride(header.biWidth, layout.bitCount);
    layout.bitsSize = layout.stride * layout.rows;
    layout.storageSize = kBitmapInfoHeaderSize + 4ull * layout.tableEntries + layout.bitsSize;
    // Run-length data is as long as the file says, or runs to its end.
    const uint64_t rest = fileSize > layout.dataStart ? fileSize - layout.dataStart : 0;
    layout.dataSize = !rle                  ? DibRowStride(width, fileBits) * layout.rows
                      : header.biSizeImage ? std::min<uint64_t>(header.biSizeImage, rest)
                                           : rest;
    if (layout.fileEntries > layout.tableEntries || tableEnd > headBytes || layout.dataStart < tableEnd ||
        layout.dataStart + layout.dataSize > fileSize ||
        layout.storageSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        ShowMessage(kDamaged);
        return false;
    }
    *out = layout;
    return true;
}

// A read of the pixel data that did not give them all: false after the
// message.
bool RefuseRead(const std::string& path, int result) {
    if (result == kFileEnded) ShowMessage(kDamaged);
    else CDib::ShowCannotRead(kRoutine, path, ostrel::platform::SystemReason(result));
    return false;
}

// Coded pixels (runs, 32-bit words) are read whole, and runs checked,
// before memory is set aside for the picture they fill: their size is the
// file's. False after the message that refuses them.
bool ReadCodedPixels(int fd, const std::string& path, const BmpLayout& layout, Bytes* out) {
    Bytes data(ostrel::platform::AllocArray<uint8_t>(std::max<uint64_t>(layout.dataSize, 1)));
    if (!data) {
        ShowMessage(kNoMemory);
        return false;
    }
    if (const int result = ReadAt(fd, layout.dataStart, data.get(), layout.dataSize)) return RefuseRead(path, result);
    if (layout.coding == PixelCoding::Rle &&
        !ostrel::imaging::DecodeBmpRle(data.get(), layout.dataSize, layout.header.biBitCount,
                                       static_cast<uint32_t>(layout.header.biWidth), layout.rows, nullptr, 0)) {
        ShowMessage(kDamaged);
        return false;
    }
    *out = std::move(data);
    return true;
}

// Fills `bits` (the picture's rows, zeroed) from the plain rows of the
// file, or from the coded pixels read before: false after the message that
// refuses them.
bool FillPixels(int fd, const std::string& path, const BmpLayout& layout, const uint8_t* coded, uint8_t* bits) {
    const uint32_t width = static_cast<uint32_t>(layout.header.biWidth);
    switch (layout.coding) {
        case PixelCoding::Plain:
            if (const int result = ReadAt(fd, layout.dataStart, bits, layout.bitsSize)) return RefuseRead(path, result);
            if (layout.topDown) {  // the rows in the bottom-up order the picture keeps
                for (uint64_t top = 0, bottom = layout.rows - 1; top < bottom; ++top, --bottom)
                    std::swap_ranges(bits + top * layout.stride, bits + (top + 1) * layout.stride,
                                     bits + bottom * layout.stride);
            }
            return true;
        case PixelCoding::Rle:
            return ostrel::imaging::DecodeBmpRle(coded, layout.dataSize, layout.header.biBitCount, width, layout.rows,
                                                 bits, layout.stride);
        case PixelCoding::Masked32: {
            const uint64_t fileStride = DibRowStride(width, 32);
            for (uint32_t row = 0; row < layout.rows; ++row) {
                const uint32_t from = layout.topDown ? layout.rows - 1 - row : row;
                const uint8_t* in = coded + from * fileStride;
                uint8_t* out = bits + row * layout.stride;
                for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
                    const uint32_t pixel = ReadU32(in);
                    out[0] = layout.masks.blue.Of(pixel);
                    out[1] = layout.masks.green.Of(pixel);
                    out[2] = layout.masks.red.Of(pixel);
                }
            }
            return true;
        }
    }
    return false;
}
}  // namespace

int CDib::LoadDibFile(const std::string& filePath, bool toGray) {
    uint64_t fileSize = 0;
    const int fd = OpenPictureFile(kRoutine, filePath, &fileSize);
    if (fd < 0) return -1;  // silent when it cannot be opened: the sequence stepping finds its end this way
    const Descriptor file{fd};

    // The file header, the info header, the masks and the largest colour table.
    uint8_t head[14 + 124 + 4 * 256];
    const size_t headBytes = static_cast<size_t>(std::min<uint64_t>(fileSize, sizeof head));
    if (const int result = ReadAt(fd, 0, head, headBytes); result != 0) {
        if (result == kFileEnded) ShowMessage(kDamaged);  // cut since it was measured
        else ShowCannotRead(kRoutine, filePath, ostrel::platform::SystemReason(result));
        return -1;
    }
    BmpLayout layout;
    if (!ReadLayout(head, headBytes, fileSize, &layout)) return -1;

    Bytes coded;
    if (layout.coding != PixelCoding::Plain && !ReadCodedPixels(fd, filePath, layout, &coded)) return -1;
    Storage fresh(ostrel::platform::AllocArray<uint8_t>(layout.storageSize));
    if (!fresh) {
        ShowMessage(kNoMemory);
        return -1;
    }
    BitmapInfoHeader header = layout.header;
    uint8_t* table = fresh.get() + kBitmapInfoHeaderSize;
    uint8_t* bits = table + 4ull * layout.tableEntries;
    if (layout.coding != PixelCoding::Plain) std::memset(bits, 0, layout.bitsSize);  // skipped pixels, padding
    if (!FillPixels(fd, filePath, layout, coded.get(), bits)) return -1;
    header.biSize = kBitmapInfoHeaderSize;
    header.biHeight = static_cast<int32_t>(layout.rows);
    header.biBitCount = static_cast<uint16_t>(layout.bitCount);
    header.biCompression = kBitmapRgb;
    header.biSizeImage = static_cast<uint32_t>(layout.bitsSize);
    header.biClrUsed = header.biClrUsed && layout.tableEntries ? layout.tableEntries : 0;
    if (header.biClrImportant > layout.tableEntries) header.biClrImportant = 0;
    std::memcpy(fresh.get(), &header, sizeof header);
    std::memset(table, 0, 4ull * layout.tableEntries);
    std::memcpy(table, &head[layout.tableStart], 4ull * layout.fileEntries);

    Adopt(std::move(fresh), static_cast<uint32_t>(layout.storageSize), 4 * layout.tableEntries,
          static_cast<uint32_t>(layout.bitsSize));
    path = filePath;
    SetNameFrom(filePath);
    valid_ = true;
    if (toGray) ConvertToGray();
    return static_cast<int>(storageSize_);
}

void CDib::ConvertToGray() {
    if (!storage_) return;
    if (RgbQuad* palette = GetPalette()) {
        for (uint32_t i = 0; i < paletteSize_ / 4; ++i) {
            RgbQuad& q = palette[i];
            q.rgbBlue = q.rgbGreen = q.rgbRed = DibGrey(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        return;
    }
    if (GetBitCount() != 24) return;
    const int width = GetWidth();
    const uint32_t stride = GetRowStride();
    uint8_t* bits = GetBits();
    for (int row = 0; row < GetHeight(); ++row) {
        uint8_t* p = bits + static_cast<size_t>(row) * stride;
        for (int x = 0; x < width; ++x, p += 3) p[0] = p[1] = p[2] = DibGrey(p[2], p[1], p[0]);
    }
}

bool CDib::SaveDibFile(const std::string& filePath) const {
    if (!storage_) {
        ShowMessage(ostrel::platform::SaveErrorText(ostrel::platform::FileError::Other));
        return false;
    }
    return SaveThroughTemporary(filePath, [this](const std::string& target) {
        errno = 0;
        std::FILE* file = std::fopen(target.c_str(), "wb");
        if (!file) return errno;
        uint8_t fileHeader[14] = {'B', 'M'};
        const uint32_t size = 14 + kBitmapInfoHeaderSize + paletteSize_ + bitsSize_;
        const uint32_t offset = 14 + kBitmapInfoHeaderSize + paletteSize_;
        for (int i = 0; i < 4; ++i) {
            fileHeader[2 + i] = static_cast<uint8_t>(size >> (8 * i));
            fileHeader[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
        }
        const size_t body = kBitmapInfoHeaderSize + paletteSize_ + bitsSize_;  // header, table, bits in a row
        if (std::fwrite(fileHeader, 1, sizeof fileHeader, file) != sizeof fileHeader ||
            std::fwrite(storage_.get(), 1, body, file) != body) {
            int err = errno ? errno : EIO;
            std::fclose(file);
            return err;
        }
        return ostrel::platform::CloseChecked(file);
    });
}

bool CDib::SaveByFileType(const std::string& filePath) const {
    using ostrel::platform::HasFileType;
    if (HasFileType(filePath, "tif") || HasFileType(filePath, "tiff")) return SaveTifFile(filePath, true);
    return SaveDibFile(filePath);
}
