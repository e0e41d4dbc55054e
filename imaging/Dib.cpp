#include "imaging/Dib.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "imaging/StreamOpeners.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/Memory.h"
#include "platform/Paths.h"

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
constexpr const char* kNoMemory = "Terminating Ostrel: Cannot allocate any more memory!";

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

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;
}  // namespace

void CDib::Free::operator()(uint8_t* p) const { ostrel::platform::FreeBlock(p); }

CDib::CDib() = default;
CDib::~CDib() = default;

// ---------------------------------------------------------------- storage

bool CDib::Reserve(uint32_t bytes) {
    if (storage_ && capacity_ >= bytes) return true;
    Storage fresh(ostrel::platform::AllocArray<uint8_t>(bytes));
    if (!fresh) return false;
    storage_ = std::move(fresh);
    capacity_ = bytes;
    return true;
}

void CDib::Adopt(Storage storage, uint32_t capacity, uint32_t paletteSize, uint32_t bitsSize) {
    storage_ = std::move(storage);
    capacity_ = capacity;
    paletteSize_ = paletteSize;
    bitsSize_ = bitsSize;
    storageSize_ = kBitmapInfoHeaderSize + paletteSize + bitsSize;
}

bool CDib::Allocate24Bit(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const uint64_t bits = DibRowStride(width, 24) * static_cast<uint64_t>(height);
    const uint64_t total = kBitmapInfoHeaderSize + bits;
    if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    if (!Reserve(static_cast<uint32_t>(total))) return false;
    BitmapInfoHeader header{};
    header.biSize = kBitmapInfoHeaderSize;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = kBitmapRgb;
    header.biSizeImage = static_cast<uint32_t>(bits);
    std::memcpy(storage_.get(), &header, sizeof header);
    paletteSize_ = 0;
    bitsSize_ = static_cast<uint32_t>(bits);
    storageSize_ = static_cast<uint32_t>(total);
    return true;
}

void CDib::TakePicture(CDib& other) {
    if (&other == this) return;
    storage_ = std::move(other.storage_);
    capacity_ = std::exchange(other.capacity_, 0);
    storageSize_ = std::exchange(other.storageSize_, 0);
    paletteSize_ = std::exchange(other.paletteSize_, 0);
    bitsSize_ = std::exchange(other.bitsSize_, 0);
    valid_ = std::exchange(other.valid_, false);
    title = std::move(other.title);
    name = std::move(other.name);
    path = std::move(other.path);
}

// ---------------------------------------------------------------- access

BitmapInfoHeader* CDib::GetInfoHeader() { return reinterpret_cast<BitmapInfoHeader*>(storage_.get()); }
const BitmapInfoHeader* CDib::GetInfoHeader() const {
    return reinterpret_cast<const BitmapInfoHeader*>(storage_.get());
}
RgbQuad* CDib::GetPalette() {
    return storage_ && paletteSize_ ? reinterpret_cast<RgbQuad*>(storage_.get() + kBitmapInfoHeaderSize) : nullptr;
}
const RgbQuad* CDib::GetPalette() const {
    return storage_ && paletteSize_ ? reinterpret_cast<const RgbQuad*>(storage_.get() + kBitmapInfoHeaderSize)
                                    : nullptr;
}
uint8_t* CDib::GetBits() { return storage_ ? storage_.get() + kBitmapInfoHeaderSize + paletteSize_ : nullptr; }
const uint8_t* CDib::GetBits() const {
    return storage_ ? storage_.get() + kBitmapInfoHeaderSize + paletteSize_ : nullptr;
}

int CDib::GetHeight() const { return storage_ ? GetInfoHeader()->biHeight : -1; }
int CDib::GetWidth() const { return storage_ ? GetInfoHeader()->biWidth : 1; }
int CDib::GetBitCount() const { return storage_ ? GetInfoHeader()->biBitCount : 0; }
uint32_t CDib::GetRowStride() const {
    return storage_ ? static_cast<uint32_t>(DibRowStride(GetWidth(), GetBitCount())) : 0;
}

int CDib::GetNumColors() const {
    if (!storage_) return 0;
    const BitmapInfoHeader* h = GetInfoHeader();
    if (h->biClrUsed != 0) return static_cast<int>(h->biClrUsed);
    switch (h->biBitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        case 16: return -1;
        default: return 0;
    }
}

int CDib::GetPixelIndex(int row, int column) const {
    if (!storage_ || row < 0 || column < 0 || row >= GetHeight() || column >= GetWidth()) return 0;
    const uint8_t* line = GetBits() + static_cast<size_t>(GetHeight() - 1 - row) * GetRowStride();
    switch (GetBitCount()) {
        case 1: return (line[column >> 3] >> (7 - (column & 7))) & 1;
        case 4: return (line[column >> 1] >> ((column & 1) ? 0 : 4)) & 0x0F;
        case 8: return line[column];
        default: return 0;
    }
}

BgrPixel CDib::GetPixelColor(int row, int column) const {
    if (!storage_ || row < 0 || column < 0 || row >= GetHeight() || column >= GetWidth()) return {0, 0, 0};
    if (GetBitCount() == 24) {
        const uint8_t* p =
            GetBits() + static_cast<size_t>(GetHeight() - 1 - row) * GetRowStride() + 3 * static_cast<size_t>(column);
        return {p[0], p[1], p[2]};
    }
    const RgbQuad* palette = GetPalette();
    const int index = GetPixelIndex(row, column);
    if (!palette || index >= static_cast<int>(paletteSize_ / 4)) return {0, 0, 0};
    return {palette[index].rgbBlue, palette[index].rgbGreen, palette[index].rgbRed};
}

void CDib::SetNameFrom(const std::string& filePath) { name = ostrel::platform::FileStem(filePath); }

// ---------------------------------------------------------------- BMP files

int CDib::LoadDibFile(const std::string& filePath, bool toGray) {
    FileHandle file(std::fopen(filePath.c_str(), "rb"));
    if (!file) return -1;  // silent: the sequence stepping finds its end this way
    const int64_t fileSize = FileSize(file.get());

    // The file header, the info header and the largest colour table.
    uint8_t head[14 + 124 + 4 * 256];
    const size_t headBytes = fileSize < 0 ? 0 : static_cast<size_t>(std::min<int64_t>(fileSize, sizeof head));
    if (headBytes < sizeof(BitmapFileHeader) || !ReadAt(file.get(), 0, head, headBytes) || head[0] != 'B' ||
        head[1] != 'M') {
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
        ShowMessage(kDamaged);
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

// ---------------------------------------------------------------- copies

void CDib::Copy(const CDib& source) {
    if (&source == this) return;
    if (!source.storage_) {  // an empty source gives an empty picture
        storage_.reset();
        capacity_ = storageSize_ = paletteSize_ = bitsSize_ = 0;
        valid_ = false;
        title = source.title;
        name = source.name;
        return;
    }
    if (!Reserve(source.storageSize_)) {
        ShowMessage(kNoMemory);
        return;
    }
    std::memcpy(storage_.get(), source.storage_.get(), source.storageSize_);
    storageSize_ = source.storageSize_;
    paletteSize_ = source.paletteSize_;
    bitsSize_ = source.bitsSize_;
    valid_ = source.valid_;
    title = source.title;
    name = source.name;
}

// ---------------------------------------------------------------- prepared pictures

int CDib::PrepareDib(const std::string& filePath, int height, int width) {
    if (!Allocate24Bit(width, height)) {
        ShowMessage(width <= 0 || height <= 0 ? "PrepareDib - Invalid picture size"
                                              : "PrepareDib - Memory allocation problem");
        return 0;
    }
    path = filePath;
    SetNameFrom(filePath);
    valid_ = true;
    return 1;
}

void CDib::StoreYUVFrame(const YuvPlanes& planes, int, const char*, int) {
    if (!storage_ || GetBitCount() != 24 || !planes.Y || !planes.U || !planes.V) return;
    const int width = GetWidth();
    const int height = GetHeight();
    const int chromaWidth = width / 2;
    const int chromaHeight = height / 2;
    const uint32_t stride = GetRowStride();
    for (int r = 0; r < height; ++r) {
        uint8_t* out = GetBits() + static_cast<size_t>(height - 1 - r) * stride;
        const uint8_t* y = planes.Y + static_cast<size_t>(r) * width;
        // Odd sizes: the last row or column reuses the last chroma sample.
        const int cr = std::min(r / 2, chromaHeight - 1);
        for (int c = 0; c < width; ++c, out += 3) {
            int u = 128, v = 128;
            if (chromaWidth > 0 && chromaHeight > 0) {
                const size_t at = static_cast<size_t>(cr) * chromaWidth + std::min(c / 2, chromaWidth - 1);
                u = planes.U[at];
                v = planes.V[at];
            }
            const BgrPixel p = YuvToBgr(y[c], u, v);
            out[0] = p.blue;
            out[1] = p.green;
            out[2] = p.red;
        }
    }
}

int CDib::PrepareDibforMpegFile(const std::string& filePath) {
    std::FILE* file = std::fopen(filePath.c_str(), "rb");
    if (!file) return -1;
    uint8_t start[4] = {0, 0, 0, 0};
    size_t got = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    // Bytes 2 and 3 of a sequence header (00 00 01 B3) or a pack header (00 00 01 BA).
    if (got < 4 || start[2] != 0x01 || (start[3] != 0xB3 && start[3] != 0xBA)) {
        ShowMessage("Selected file is not an MPEG file");
        return -1;
    }
    // Decode into a fresh picture so that a stream that fails keeps this one.
    CDib fresh;
    fresh.path = filePath;
    fresh.SetNameFrom(filePath);
    fresh.mpegBitrate_ = mpegBitrate_;
    if (LoadMpegFirstPicture(fresh, filePath, start[3] == 0xBA) < 0) return -1;
    fresh.title = title;
    TakePicture(fresh);
    mpegBitrate_ = fresh.mpegBitrate_;
    valid_ = true;
    return static_cast<int>(storageSize_);
}
