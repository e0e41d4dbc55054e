/*
 * Gathers libtiff's reports during a load and checks that the data a TIFF declares is really in
 * the file. RouteTiffReports installs the two handlers; both end in Report, which hands the text
 * to the gatherer in g_active or, without one, shows it at once. TiffDataFillsPicture stands apart
 * from this and only reads the tags of the current directory.
 */
#include "imaging/TiffLoadGuard.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace ostrel::imaging {

namespace {

// Loads happen on the user-interface thread, one at a time; nested loads
// (none today) would each gather their own.
TiffReportGatherer* g_active = nullptr;

std::string Format(const char* format, va_list args) {
    // Bounds the text to 1023 characters, since a report may quote content of the file.
    return ostrel::platform::FormatTextV(format, args).substr(0, 1023);
}

void Report(bool error, const char* module, const char* format, va_list args) {
    const std::string text = Format(format, args);
    if (g_active) {
        g_active->Add(error, module, text);
        return;
    }
    ostrel::platform::ShowMessage(text, ostrel::platform::Buttons::Ok, ostrel::platform::Icon::Warning,
                                  module ? module : "");
}

void OnTiffError(const char* module, const char* format, va_list args) { Report(true, module, format, args); }
void OnTiffWarning(const char* module, const char* format, va_list args) { Report(false, module, format, args); }

}  // namespace

// Gatherers form a chain through outer_, so an inner load takes the reports and gives them back
// when it ends.
TiffReportGatherer::TiffReportGatherer() : outer_(g_active) { g_active = this; }

// Right only when gatherers end in the reverse order of their creation, as local objects do.
TiffReportGatherer::~TiffReportGatherer() { g_active = outer_; }

void TiffReportGatherer::Add(bool error, const char* module, const std::string& text) {
    // The counters rise after this test, so their sum is 0 for the first report alone and later
    // texts are only counted.
    if (errors_ + warnings_ == 0) first_ = module && *module ? std::string(module) + ": " + text : text;
    (error ? errors_ : warnings_)++;
}

std::string TiffReportGatherer::Message(const std::string& failure) const {
    std::string message = failure;
    if (Reports() == 0) return message;
    if (!message.empty()) message += "\n\n";
    message += first_;
    // The first report is quoted above, so three reports give "(2 more reports followed)".
    if (Reports() > 1) message += "\n(" + std::to_string(Reports() - 1) + " more reports followed)";
    return message;
}

void RouteTiffReports() {
    // A function-local static runs its initialiser once, so repeated calls install nothing again.
    static const bool installed = [] {
        TIFFSetErrorHandler(OnTiffError);
        TIFFSetWarningHandler(OnTiffWarning);
        return true;
    }();
    (void)installed;
}

bool TiffDataFillsPicture(TIFF* tif, uint64_t fileSize) {
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t* offsets = nullptr;
    uint64_t* sizes = nullptr;
    // The arrays returned here belong to libtiff and are not freed.
    if (count == 0 || !TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &sizes) || !offsets || !sizes)
        return false;
    // Written as a subtraction because offset plus size could wrap round in 64 bits. In a file of
    // 1000 bytes, offset 900 allows a size of 100 but not 101.
    for (uint32_t i = 0; i < count; ++i)
        if (sizes[i] == 0 || offsets[i] == 0 || offsets[i] > fileSize || sizes[i] > fileSize - offsets[i])
            return false;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Compressed data is not weighed against the picture: a white row of a
    // fax page takes one bit, and the picture limits bound the memory.
    if (compression != COMPRESSION_NONE) return true;
    // Raw data is exactly as large as what it fills.
    if (tiled) {
        // Tiles at the picture's edge are padded to full size in the file, so one minimum fits
        // them all.
        for (uint32_t i = 0; i < count; ++i)
            if (sizes[i] < static_cast<uint64_t>(TIFFTileSize64(tif))) return false;
        return true;
    }
    uint32_t length = 0, rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // The tag's default is the largest 32-bit value, meaning one strip for the whole picture;
    // cutting it to the length also keeps the sum below small.
    if (rowsPerStrip == 0 || rowsPerStrip > length) rowsPerStrip = length;
    if (rowsPerStrip == 0) return false;
    // Rounded up: 100 rows in strips of 16 give 115 / 16 = 7 strips.
    const uint32_t stripsPerPlane = (length + rowsPerStrip - 1) / rowsPerStrip;
    for (uint32_t i = 0; i < count; ++i) {
        // With separate planes the strip numbers run on from plane to plane, so the remainder
        // restarts the rows. In the example strip 6 starts at row 96 and needs only 4 rows, and
        // strip 7 is row 0 of the next plane.
        const uint32_t first = (i % stripsPerPlane) * rowsPerStrip;
        const uint32_t rows = first < length ? std::min(rowsPerStrip, length - first) : 0;
        if (sizes[i] < static_cast<uint64_t>(TIFFVStripSize64(tif, rows))) return false;
    }
    return true;
}

}  // namespace ostrel::imaging
