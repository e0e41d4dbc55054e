#pragma once
// Every text of the vector quantization module: the design's progress
// lines, the coder's messages, the report, the result's name, title and
// information summary, the Bits page's label, the codebook file name, and
// the default rate a codebook's range suggests.
#include <optional>
#include <string>

// What an Apply measured.
struct VqFigures {
    double rate = 0;  // bits per pixel
    float mse = 0;
    float snr = 0;
    float psnr = 0;
    bool infinite = false;  // MSE below 1e-10: SNR and PSNR print "Infinite"
};

// Design progress.
std::string VqRateHeading(int rate, int codevectors);
std::string VqPassLine(int pass, double distortion, double percentUnassigned);
std::string VqIterationLimitLine(int rate);
std::string VqDesignCompleted();

// Messages.
inline constexpr const char* kVqNoCodebookForRate = "VqCodec - No codebook for requested bit rate.";
inline constexpr const char* kVqCodecMemory = "VqCodec-Memory allocation problem";
inline constexpr const char* kVqCodebookRefused =
    "The selected Codebook can't be used to encode this image\r\nImage's number of rows and columns must be "
    "multiple\r\nof codebook's vectors height and width!\r\n\r\nPlease Select another Codebook!";
// A codebook file whose header or size is not sensible; `problem` says why.
std::string VqDamagedCodebookText(const std::string& problem);
// A codebook file that is there but cannot be read; `reason` says why.
std::string VqUnreadableCodebookText(const std::string& path, const std::string& reason);

// File dialogs and picture names.
inline constexpr const char* kVqSaveTitle = "Save the Current Codebook As...";
inline constexpr const char* kVqLoadTitle = "Select a VQ Codebook";
inline constexpr const char* kVqLoadedCodebookTitle = "CODEBOOK IMAGE: ";
inline constexpr const char* kVqDesignedCodebookTitle = "CODEBOOK IMAGE for ";
inline constexpr const char* kVqDesignedCodebookName = "No_name_codebook";
// "<picture>_<H>x<V>_min<min>_max<max>.cbk"
std::string VqCodebookFileName(const std::string& pictureName, int h, int v, int minRate, int maxRate);

// The Bits page's label for a vector size, when it has one
// ("Set Bits per 4x8 Vector" for H = 4, V = 8).
std::optional<std::string> VqBitsLabel(int h, int v);
// The rate first offered for a codebook of rates min..max; 0 outside
// 1 <= min <= max <= 12.
int VqDefaultRate(int minRate, int maxRate);

// Apply's texts; p is the channel's error probability (0: none).
std::string VqReportText(const VqFigures& figures);
std::string VqInformationText(const std::string& pictureName, int bits, float p, const VqFigures& figures);
std::string VqResultName(const std::string& pictureName, int bits, float p);   // "VQ_<n>_<bits>_<p>"
std::string VqResultTitle(const std::string& pictureName, int bits, float p);  // "VQ(<n>): Bits:.. Errors:.."
