// TIFF files of CDib, through libtiff: any TIFF libtiff can turn into an
// RGBA raster is read; pictures are written uncompressed, 8-bit grey or RGB,
// one row per strip. libtiff reads and writes through descriptors of ours
// (TiffDescriptor), so a read or write that fails is said with its reason.
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "imaging/Dib.h"
#include "imaging/PictureLimits.h"
#include "imaging/TiffDescriptor.h"
#include "imaging/TiffLoadGuard.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

using ostrel::platform::ShowMessage;

namespace {

using ostrel::imaging::RouteTiffReports;
using ostrel::imaging::TiffDescriptor;

constexpr const char* kRoutine = "LoadTifFile";

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct TiffFree {
    void operator()(void* p) const { _TIFFfree(p); }
};

enum class TiffWriting { Done, NotOpened, Failed };

// Writes the picture as an uncompressed TIFF through `io`, one row per
// strip, the top row first: grey rows carry each pixel's red byte.
TiffWriting WriteTiff(const CDib& dib, TiffDescriptor& io, const std::string& name, bool grey) {
    std::unique_ptr<TIFF, TiffCloser> tif(io.Open(name, "w"));
    if (!tif) return TiffWriting::NotOpened;
    const int width = dib.GetWidth();
    const int height = dib.GetHeight();
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif.get(), TIFFTAG_MINSAMPLEVALUE, static_cast<uint16_t>(0));
    TIFFSetField(tif.get(), TIFFTAG_MAXSAMPLEVALUE, static_cast<uint16_t>(255));
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(1));
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(grey ? 1 : 3));
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);

    const tmsize_t lineSize = TIFFScanlineSize(tif.get());
    const size_t needed = static_cast<size_t>(width) * (grey ? 1 : 3);
    std::unique_ptr<uint8_t, TiffFree> line(static_cast<uint8_t*>(_TIFFmalloc(lineSize)));
    if (!line || lineSize < static_cast<tmsize_t>(needed)) return TiffWriting::NotOpened;
    for (int row = 0; row < height; ++row) {
        uint8_t* out = line.get();
        for (int x = 0; x < width; ++x) {
            const BgrPixel p = dib.GetPixelColor(row, x);
            *out++ = p.red;
            if (!grey) {
                *out++ = p.green;
                *out++ = p.blue;
            }
        }
        // The first row that fails ends the save: the disk is full, or worse.
        if (TIFFWriteScanline(tif.get(), line.get(), static_cast<uint32_t>(row), 0) < 0) return TiffWriting::Failed;
    }
    if (!TIFFFlush(tif.get())) return TiffWriting::Failed;
    return TiffWriting::Done;
}

}  // namespace

int CDib::LoadTifFile(const std::string& filePath, bool toGray) {
    uint64_t fileSize = 0;
    const int fd = OpenPictureFile(kRoutine, filePath, &fileSize);
    if (fd < 0) return -1;  // silent when it cannot be opened, like the bitmap loader
    const Descriptor file{fd};
    RouteTiffReports();
    // Everything libtiff says during the load becomes one message; its
    // errors fail the load. A refusal of our own says only itself, and a
    // read that failed only that.
    ostrel::imaging::TiffReportGatherer reports;
    TiffDescriptor io(fd);
    auto fail = [&](const std::string& text) {
        if (io.Error()) ShowCannotRead(kRoutine, filePath, ostrel::platform::SystemReason(io.Error()));
        else ShowMessage(text);
        return -1;
    };
    std::unique_ptr<TIFF, TiffCloser> tif(io.Open(filePath, "r"));
    if (!tif) return fail("Sorry, file is not in TIFF format");
    uint32_t width = 0, length = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &length);
    // A picture above the limits is named by its size, whatever else is
    // wrong with the file.
    if (!ostrel::imaging::CheckPictureLimits("LoadTifFile", width, length)) return -1;
    const uint64_t pixels = static_cast<uint64_t>(width) * length;
    const uint64_t bitsSize = DibRowStride(width, 24) * length;
    if (width == 0 || length == 0 || width > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        kBitmapInfoHeaderSize + bitsSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
        pixels > std::numeric_limits<tmsize_t>::max() / 4)
        return fail("LoadTifFile - Memory allocation problem");
    if (!ostrel::imaging::TiffDataFillsPicture(tif.get(), fileSize))
        return fail("LoadTifFile - The TIFF file is damaged: its picture data is missing or lies outside the file");
    std::unique_ptr<uint32_t, TiffFree> raster(
        static_cast<uint32_t*>(_TIFFmalloc(static_cast<tmsize_t>(pixels * sizeof(uint32_t)))));
    if (!raster) return fail("LoadTifFile - Memory allocation problem");
    // Rows come bottom-up, as the bitmap stores them. The first strip that
    // cannot be decoded ends the read: the load fails then anyway, and the
    // raster of a vast declared picture stays untouched.
    if (!TIFFReadRGBAImage(tif.get(), width, length, raster.get(), 1) || reports.Errors() > 0)
        return fail(reports.Message("LoadTifFile - The TIFF picture could not be read"));
    tif.reset();

    CDib fresh;
    if (!fresh.Allocate24Bit(static_cast<int>(width), static_cast<int>(length)))
        return fail("LoadTifFile - Memory allocation problem");
    const uint32_t stride = fresh.GetRowStride();
    for (uint32_t row = 0; row < length; ++row) {
        const uint32_t* in = raster.get() + static_cast<size_t>(row) * width;
        uint8_t* out = fresh.GetBits() + static_cast<size_t>(row) * stride;
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<uint8_t>(TIFFGetB(in[x]));
            out[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
            out[2] = static_cast<uint8_t>(TIFFGetR(in[x]));
        }
        std::memset(out, 0, stride - 3 * static_cast<size_t>(width));
    }
    // Warnings alone do not stop a load; they are still said, once.
    if (reports.Reports() > 0) ShowMessage(reports.Message(""));
    fresh.path = filePath;
    fresh.SetNameFrom(filePath);
    fresh.title = title;
    fresh.valid_ = true;
    TakePicture(fresh);
    if (toGray) ConvertToGray();
    return static_cast<int>(storageSize_);
}

bool CDib::SaveTifFile(const std::string& filePath, bool grey) const {
    if (!storage_) {
        ShowMessage(ostrel::platform::SaveErrorText(ostrel::platform::FileError::Other));
        return false;
    }
    RouteTiffReports();
    // Palette pictures are written grey, from their colour table's red bytes.
    const bool greyOut = grey || GetPalette() != nullptr;
    return SaveThroughTemporary(filePath, [&](const std::string& target) {
        int fd;
        do fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) return errno;
        // libtiff's reports become one message; a write the system failed is
        // said by its reason alone ("Sorry, Disk Full"), whatever libtiff
        // made of it.
        ostrel::imaging::TiffReportGatherer reports;
        TiffDescriptor io(fd);
        const TiffWriting written = WriteTiff(*this, io, target, greyOut);
        const int closed = ::close(fd) == 0 || errno == EINTR ? 0 : errno;
        if (io.Error()) return io.Error();
        if (written == TiffWriting::Done && closed) return closed;
        if (written == TiffWriting::Done && reports.Reports() == 0) return 0;
        const char* failure = written == TiffWriting::Done     ? ""
                              : written == TiffWriting::NotOpened ? "(SaveTifFile) Saving TIFF file failed"
                                                                  : "(SaveTifFile) Write error";
        ShowMessage(reports.Message(failure));  // warnings alone are said, and the file is kept
        return written == TiffWriting::Done ? 0 : ostrel::platform::kFailureAlreadyReported;
    });
}
