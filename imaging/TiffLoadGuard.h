#pragma once
// What guards a TIFF load against damaged files: libtiff's reports gathered
// into one message per load, and a look at the strips or tiles a file
// declares before any memory is set aside for its picture.
#include <tiffio.h>

#include <cstdint>
#include <string>

namespace ostrel::imaging {

// While an object lives, libtiff's errors and warnings are counted and the
// first is kept instead of being shown one by one (a damaged file may raise
// one per strip). Outside a load they are shown as they come.
class TiffReportGatherer {
public:
    TiffReportGatherer();
    ~TiffReportGatherer();
    TiffReportGatherer(const TiffReportGatherer&) = delete;
    TiffReportGatherer& operator=(const TiffReportGatherer&) = delete;

    int Errors() const { return errors_; }
    int Reports() const { return errors_ + warnings_; }
    // `failure` (may be empty) followed by the first report and how many
    // followed it; empty when there is nothing to say.
    std::string Message(const std::string& failure) const;

    // Called by libtiff's handlers.
    void Add(bool error, const char* module, const std::string& text);

private:
    TiffReportGatherer* outer_;
    std::string first_;
    int errors_ = 0;
    int warnings_ = 0;
};

// Sends libtiff's reports to the active gatherer, or to a message box.
void RouteTiffReports();

// True when every strip (or tile) of the current directory lies inside a
// file of `fileSize` bytes and holds data, uncompressed ones as much as
// their rows take: a file whose picture data is missing is refused before
// its raster is allocated. Compressed data is not weighed (a white fax row
// takes one bit); the picture limits, checked first, bound the raster.
bool TiffDataFillsPicture(TIFF* tif, uint64_t fileSize);

}  // namespace ostrel::imaging
