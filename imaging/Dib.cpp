/*
 * Keeps a picture in one memory block, laid out as info header, palette and pixel rows, bottom row
 * first. The accessors find each part from the header and the stored palette size, so block and
 * size fields have to change together; Allocate24Bit, Adopt, Copy and TakePicture do that. The
 * rest builds on them: preparing an empty 24-bit picture, filling it from YUV planes, or loading
 * the first picture of an MPEG stream into a separate object and taking it over on success.
 */
#include "imaging/Dib.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "imaging/FileHead.h"
#include "imaging/PictureLimits.h"
#include "imaging/StreamOpeners.h"
#include "platform/FileReading.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

using ostrel::platform::ShowMessage;

namespace {
constexpr const char* kNoMemory = "Terminating Ostrel: Cannot allocate any more memory!";
}  // namespace

// Blocks come from AllocArray and go back through FreeBlock, so a block given to Adopt must come
// from the same allocator.
void CDib::Free::operator()(uint8_t* p) const { ostrel::platform::FreeBlock(p); }

CDib::CDib() = default;
CDib::~CDib() = default;

// ---------------------------------------------------------------- storage

bool CDib::Reserve(uint32_t bytes) {
    // A block that is large enough is kept, so preparing or copying pictures of the same size
    // again allocates nothing.
    if (storage_ && capacity_ >= bytes) return true;
    // The new block is obtained before the old one is released: on failure the old picture is
    // still whole. On success the old contents are not carried over, so the caller must write
    // header and pixels.
    Storage fresh(ostrel::platform::AllocArray<uint8_t>(bytes));
    if (!fresh) return false;
    storage_ = std::move(fresh);
    capacity_ = bytes;
    return true;
}

// Nothing is checked here: the block must already begin with a filled header, and the capacity
// must cover header, palette and bits. The valid flag and the names stay as they were.
void CDib::Adopt(Storage storage, uint32_t capacity, uint32_t paletteSize, uint32_t bitsSize) {
    storage_ = std::move(storage);
    capacity_ = capacity;
    paletteSize_ = paletteSize;
    bitsSize_ = bitsSize;
    storageSize_ = kBitmapInfoHeaderSize + paletteSize + bitsSize;
}

bool CDib::Allocate24Bit(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // The product is formed in 64 bits so that the limit is tested before the sizes are narrowed
    // to 32 bits. A row of 5 pixels takes 15 bytes, padded to 16.
    const uint64_t bits = DibRowStride(width, 24) * static_cast<uint64_t>(height);
    const uint64_t total = kBitmapInfoHeaderSize + bits;
    if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    // A reused block still holds its old pixel bytes, so callers have to fill every row they show.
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
    // GetBits adds this size to find the pixels; a value left from an earlier palette picture
    // would shift them all.
    paletteSize_ = 0;
    bitsSize_ = static_cast<uint32_t>(bits);
    storageSize_ = static_cast<uint32_t>(total);
    return true;
}

// Moves the block and the names over and leaves the other picture empty and invalid. The MPEG bit
// rate does not move with them.
void CDib::TakePicture(CDib& other) {
    // Without this test, taking from itself would set the picture's own sizes to 0.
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

// Without storage the height is -1 but the width is 1, so callers should test GetStorage() to
// recognise an empty picture.
int CDib::GetHeight() const { return storage_ ? GetInfoHeader()->biHeight : -1; }
int CDib::GetWidth() const { return storage_ ? GetInfoHeader()->biWidth : 1; }
int CDib::GetBitCount() const { return storage_ ? GetInfoHeader()->biBitCount : 0; }
uint32_t CDib::GetRowStride() const {
    return storage_ ? static_cast<uint32_t>(DibRowStride(GetWidth(), GetBitCount())) : 0;
}

int CDib::GetNumColors() const {
    if (!storage_) return 0;
    const BitmapInfoHeader* h = GetInfoHeader();
    // A count given in the header takes precedence over the one the bit depth implies; 0 there
    // means the full palette of the depth.
    if (h->biClrUsed != 0) return static_cast<int>(h->biClrUsed);
    switch (h->biBitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        case 16: return -1;
        default: return 0;
    }
}

// Rows count from the top here, while storage runs bottom-up. Positions outside the picture and
// depths without an index give 0, which is also a valid index.
int CDib::GetPixelIndex(int row, int column) const {
    if (!storage_ || row < 0 || column < 0 || row >= GetHeight() || column >= GetWidth()) return 0;
    const uint8_t* line = GetBits() + static_cast<size_t>(GetHeight() - 1 - row) * GetRowStride();
    switch (GetBitCount()) {
        // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted right by 7 - 2 =
        // 5.
        case 1: return (line[column >> 3] >> (7 - (column & 7))) & 1;
        // Two pixels share a byte, the even column in the high half.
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
    // A palette entry is 4 bytes, so a 64-byte palette holds 16 colours; an index beyond the
    // stored entries reads as black instead of past the palette.
    if (!palette || index >= static_cast<int>(paletteSize_ / 4)) return {0, 0, 0};
    return {palette[index].rgbBlue, palette[index].rgbGreen, palette[index].rgbRed};
}

void CDib::SetNameFrom(const std::string& filePath) { name = ostrel::platform::FileStem(filePath); }

// ---------------------------------------------------------------- files

void CDib::ShowCannotRead(const char* routine, const std::string& filePath, const std::string& reason) {
    ShowMessage(std::string(routine) + " - Cannot read " + filePath + ": " + reason);
}

// Returns a descriptor the caller must close, -1 when the open failed with nothing reported yet,
// or -2 when the user has already seen a message. The size is set only on success.
int CDib::OpenPictureFile(const char* routine, const std::string& filePath, uint64_t* size) {
    const int fd = ostrel::platform::OpenForReading(filePath);
    if (fd < 0) return -1;  // errno as the open left it
    struct stat st {};
    const bool measured = ::fstat(fd, &st) == 0;
    // Saved at once, because close() and later calls may change errno before the reason is shown.
    const int err = errno;
    if (!measured || S_ISDIR(st.st_mode)) {  // a folder opens, and then its reads fail
        ::close(fd);
        ShowCannotRead(routine, filePath, measured ? "it is a folder" : ostrel::platform::SystemReason(err));
        return -2;
    }
    // Devices and pipes have no size: nothing of them is read.
    *size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    return fd;
}

bool CDib::SaveThroughTemporary(const std::string& filePath, const std::function<int(const std::string&)>& writer) {
    return ostrel::platform::SaveFileReportingErrors(filePath, writer);
}

// ---------------------------------------------------------------- copies

void CDib::Copy(const CDib& source) {
    // Copies the used part of the block, the valid flag, title and name; the path is left as it
    // was in this picture.
    if (&source == this) return;
    if (!source.storage_) {  // an empty source gives an empty picture
        storage_.reset();
        capacity_ = storageSize_ = paletteSize_ = bitsSize_ = 0;
        valid_ = false;
        title = source.title;
        name = source.name;
        return;
    }
    // When memory runs out this picture keeps its former contents and names, as Reserve gives up
    // nothing on failure.
    if (!Reserve(source.storageSize_)) {
        ShowMessage(kNoMemory);
        return;
    }
    std::memcpy(storage_.get(), source.storage_.get(), source.storageSize_);
    // capacity_ is not copied: it describes this picture's own block, which may be larger than the
    // source needs.
    storageSize_ = source.storageSize_;
    paletteSize_ = source.paletteSize_;
    bitsSize_ = source.bitsSize_;
    valid_ = source.valid_;
    title = source.title;
    name = source.name;
}

// ---------------------------------------------------------------- prepared pictures

int CDib::PrepareDib(const std::string& filePath, int height, int width) {
    // A size of zero or less skips the limit check and fails in Allocate24Bit, so that it gets its
    // own message below.
    if (width > 0 && height > 0 && !ostrel::imaging::CheckPictureLimits("PrepareDib", width, height)) return 0;
    if (!Allocate24Bit(width, height)) {
        ShowMessage(width <= 0 || height <= 0 ? "PrepareDib - Invalid picture size"
                                              : "PrepareDib - Memory allocation problem");
        return 0;
    }
    // Path, name and valid flag change only once the allocation has succeeded; a refused size
    // leaves the earlier picture as it was.
    path = filePath;
    SetNameFrom(filePath);
    valid_ = true;
    return 1;
}

// Fills a picture that is already 24-bit, such as one from PrepareDib, and takes the frame size
// from it. The planes must be 4:2:0 without row padding: width bytes per Y row, width / 2 per U
// and V row. The unnamed parameters have no effect.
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
            // 128 is neutral chroma: a picture one pixel wide or high has no chroma samples and
            // comes out grey.
            int u = 128, v = 128;
            if (chromaWidth > 0 && chromaHeight > 0) {
                // For a width of 5 there are 2 chroma columns; column 4 would ask for sample 2 and
                // is held at sample 1.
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

// Returns the size of the stored picture in bytes, or -1 on failure with this picture unchanged.
int CDib::PrepareDibforMpegFile(const std::string& filePath) {
    const FileHead head = ReadFileHead(filePath);
    if (!head.opened) return -1;
    if (head.error != 0) {
        ShowMessage(FileHeadReadFailure(filePath, head.error));
        return -1;
    }
    const uint8_t* start = head.bytes;
    // Bytes 2 and 3 of a sequence header (00 00 01 B3) or a pack header (00 00 01 BA).
    if (head.size < 4 || start[2] != 0x01 || (start[3] != 0xB3 && start[3] != 0xBA)) {
        ShowMessage("Selected file is not an MPEG file");
        return -1;
    }
    // Decode into a fresh picture so that a stream that fails keeps this one.
    CDib fresh;
    fresh.path = filePath;
    fresh.SetNameFrom(filePath);
    // The bit rate is handed to the fresh picture before loading and fetched back afterwards,
    // since TakePicture leaves it out.
    fresh.mpegBitrate_ = mpegBitrate_;
    // A pack header marks a system stream, a sequence header a bare video stream; the last
    // argument tells the loader which one it has.
    if (LoadMpegFirstPicture(fresh, filePath, start[3] == 0xBA) < 0) return -1;
    // TakePicture replaces the title with that of the fresh picture, so the present one is put
    // there first to survive.
    fresh.title = title;
    TakePicture(fresh);
    mpegBitrate_ = fresh.mpegBitrate_;
    valid_ = true;
    return static_cast<int>(storageSize_);
}
