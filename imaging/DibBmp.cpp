// BMP files of CDib: uncompressed bottom-up pictures of 1, 4, 8 or 24 bits
// with a classic info header (or one of its later extensions) are read;
// pictures are written with the classic header. A read that fails is a
// failure with the system's reason, never the end of the file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "imaging/Dib.h"
#include "imaging/PictureLimits.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

using ostrel::platform::ShowMessage;

namespace {
constexpr const char* kNotBitmap = "This isn't a bitmap file!";
constexpr const char* kColorsNotSupported =
    "Sorry, Number of colors not supported.\r\nPlease convert to 8/24 bit bmp or tga file.";
constexpr const char* kCompressed =
    "Sorry, compressed bitmaps are not supported.\r\nPlease convert to an uncompressed 8/24 bit bmp file.";
constexpr const char* kTopDown =
    "Sorry, top-down bitmaps are not supported.\r\nPlease convert to a bottom-up 8/24 bit bmp file.";
constexpr const char* kHeaderNotSupported =
    "Sorry, this bitmap header format is not supported.\r\nPlease convert to 8/24 bit bmp file.";
constexpr const char* kDamaged = "Sorry, the bitmap file is damaged or incomplete.";

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The file's size, or -1 when it is not a file that can be measured.
int64_t FileSize(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

bool ReadAt(std::FILE* file, uint64_t offset, void* out, size_t bytes) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(out, 1, bytes, file) == bytes;
}

// "LoadDibFile - Cannot read PATH: REASON": a read that failed, or a folder,
// is named as such and never taken for a file that is not a bitmap or is
// damaged.
void ShowCannotRead(const std::string& path, const std::string& reason) {
    ShowMessage("LoadDibFile - Cannot read " + path + ": " + reason);
}

// After a ReadAt that failed: true, with the message shown, when a read of
// the file failed (errno as that read left it).
bool ReportedReadError(std::FILE* file, const std::string& path) {
    if (!std::ferror(file)) return false;
    ShowCannotRead(path, ostrel::platform::SystemReason(errno ? errno : EIO));
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;
}  // namespace

int CDib::LoadDibFile(const std::string& filePath, bool toGray) {
    FileHandle file(std::fopen(filePath.c_str(), "rb"));
    if (!file) return -1;  // silent: the sequence stepping finds its end this way
    // A folder opens, and then its reads fail.
    struct stat st {};
    if (::fstat(::fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
        ShowCannotRead(filePath, "it is a folder");
        return -1;
    }
    const int64_t fileSize = FileSize(file.get());

    // The file header, the info header and the largest colour table.
    uint8_t head[14 + 124 + 4 * 256];
    const size_t headBytes = fileSize < 0 ? 0 : static_cast<size_t>(std::min<int64_t>(fileSize, sizeof head));
    const bool headRead = headBytes >= sizeof(BitmapFileHeader) && ReadAt(file.get(), 0, head, headBytes);
    if (!headRead && ReportedReadError(file.get(), filePath)) return -1;
    if (!headRead || head[0] != 'B' || head[1] != 'M') {
        ShowMessage(kNotBitmap);
        return -1;
    }
    if (headBytes < 14 + 4) {
        ShowMessage(kDamaged);
        return -1;
    }
    const uint32_t offBits = ReadU32(&head[10]);
    const uint32_t headerSize = ReadU32(&head[14]);
    // 40: the classic header; 52, 56, 108, 124: its later extensions, whose
    // first 40 bytes have the same layout. The older 12-byte header is not.
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124) {
        ShowMessage(headerSize < 40 ? kHeaderNotSupported : kDamaged);
        return -1;
    }
    // A picture above the limits is named by its size, whatever else is
    // wrong with the file (its depth, its compression, missing rows).
    if (headBytes >= 14 + 12) {
        const int64_t width = static_cast<int32_t>(ReadU32(&head[18]));
        const int64_t height = static_cast<int32_t>(ReadU32(&head[22]));
        if (width > 0 && height != 0 &&
            !ostrel::imaging::CheckPictureLimits("LoadDibFile", width, height < 0 ? -height : height))
            return -1;
    }
    if (14 + headerSize > headBytes) {
        ShowMessage(kDamaged);
        return -1;
    }
    BitmapInfoHeader header;
    std::memcpy(&header, &head[14], sizeof header);

    const int bitCount = header.biBitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) {
        ShowMessage(kColorsNotSupported);
        return -1;
    }
    if (header.biCompression != kBitmapRgb) {
        ShowMessage(kCompressed);
        return -1;
    }
    if (header.biHeight < 0) {
        ShowMessage(kTopDown);
        return -1;
    }
    if (header.biWidth <= 0 || header.biHeight == 0) {
        ShowMessage(kDamaged);
        return -1;
    }

    // Colour table: palette pictures keep a full table, so every pixel index
    // has an entry; a table in a 24-bit file is skipped.
    const uint32_t tableEntries = bitCount == 24 ? 0 : 1u << bitCount;
    const uint32_t fileEntries = bitCount == 24 ? 0 : (header.biClrUsed ? header.biClrUsed : tableEntries);
    const uint64_t tableStart = 14 + static_cast<uint64_t>(headerSize);
    const uint64_t tableEnd = tableStart + 4ull * fileEntries;
    const uint64_t bitsStart = offBits != 0 ? offBits : tableEnd;
    const uint64_t stride = DibRowStride(header.biWidth, bitCount);
    const uint64_t bitsSize = stride * static_cast<uint64_t>(header.biHeight);
    const uint64_t storageSize = kBitmapInfoHeaderSize + 4ull * tableEntries + bitsSize;
    if (fileEntries > tableEntries || tableEnd > headBytes || bitsStart < tableEnd ||
        bitsStart + bitsSize > static_cast<uint64_t>(fileSize) ||
        storageSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        ShowMessage(kDamaged);
        return -1;
    }

    Storage fresh(ostrel::platform::AllocArray<uint8_t>(storageSize));
    if (!fresh) {
        ShowMessage("LoadDibFile - Memory allocation problem");
        return -1;
    }
    uint8_t* table = fresh.get() + kBitmapInfoHeaderSize;
    uint8_t* bits = table + 4ull * tableEntries;
    if (!ReadAt(file.get(), bitsStart, bits, bitsSize)) {
        if (!ReportedReadError(file.get(), filePath)) ShowMessage(kDamaged);
        return -1;
    }
    header.biSize = kBitmapInfoHeaderSize;
    header.biSizeImage = static_cast<uint32_t>(bitsSize);
    header.biClrUsed = header.biClrUsed && bitCount != 24 ? tableEntries : 0;
    if (header.biClrImportant > tableEntries) header.biClrImportant = 0;
    std::memcpy(fresh.get(), &header, sizeof header);
    std::memset(table, 0, 4ull * tableEntries);
    std::memcpy(table, &head[tableStart], 4ull * fileEntries);

    Adopt(std::move(fresh), static_cast<uint32_t>(storageSize), 4 * tableEntries, static_cast<uint32_t>(bitsSize));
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
    return ostrel::platform::SaveFileReportingErrors(filePath, [this](const std::string& target) {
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
