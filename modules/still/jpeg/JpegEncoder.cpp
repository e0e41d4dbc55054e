/*
 * Codes a float picture into a JPEG file or stream, or counts the coded bytes without writing, and
 * returns the size as bits per pixel. The entry points check the picture and pass their settings
 * to one shared run, which starts with fresh codec state, fills in the parameters, selects the
 * image reader and then compresses. Codec failures reach that run as exceptions, leave it as false
 * and reach the caller as -1. The quality search repeats count-only runs, so it needs no output
 * folder.
 */
#include "modules/still/jpeg/JpegEncoder.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "imaging/LumImage.h"
#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"
#include "modules/still/jpeg/jpeg_memory.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

using namespace ostrel::jpeg;
namespace platform = ostrel::platform;

namespace {

constexpr int32_t kMaxJfifDimension = 65535;

// Shows the reason itself before returning false, so callers return -1 without a message of their
// own. Plane 0 is the one plane tested.
bool CheckPicture(const LumImage* image) {
    if (!image || image->representation != FLOAT || !image->plane[0]) {
        platform::ShowMessage("JpegEncoder - Only float images can be coded");
        return false;
    }
    // Also keeps BitsPerPixel from dividing by zero.
    if (image->nrow < 1 || image->ncol < 1) {
        platform::ShowMessage("JpegEncoder - The image is empty");
        return false;
    }
    // A JPEG frame header stores height and width in 16 bits each, so 65535 passes and 65536 is
    // refused.
    if (image->nrow > kMaxJfifDimension || image->ncol > kMaxJfifDimension) {
        platform::ShowMessage("JpegEncoder - Maximum image dimension for JFIF is 65535 pixels");
        return false;
    }
    return true;
}

// Filled by position where it is built. The five integers share one type, so reordering the fields
// would still compile and would mix up the settings.
struct EncoderSettings {
    const LumImage* image;
    int quality;
    int table;
    int huffman;
    int restartValue;
    int restartKind;
};

// One compression run into `out`, or counting when out is null; the bytes
// coded go to *bytes, the errno of the first write to `out` that failed to
// *writeError (0: none). False after a failure that has been reported; the
// run's memory is released either way.
bool RunCompression(const EncoderSettings& s, std::FILE* out, int64_t* bytes, int* writeError) {
    jpeg_run_context run;  // every stage's state, for this run only
    jpeg_services& services = run.services;
    jpeg_compress_record cinfo{};
    jpeg_compress_methods methods{};
    cinfo.methods = &methods;
    cinfo.services = &services;

    bool ok = true;
    try {
        // The defaults go in first, so that the choices set below are the ones the run uses.
        set_compress_defaults(&cinfo, s.quality, 0);
        set_grey_defaults(&cinfo);
        cinfo.interleave = 0;
        // A refused table number returns with *bytes and *writeError untouched; both callers start
        // them at 0.
        if (!read_quant_tables(&cinfo, s.table, quality_to_scale(s.quality))) return false;
        if (s.huffman == kJpegHuffmanFixedLength) {
            install_huffman_tables(&cinfo, 1);
        } else {
            cinfo.optimize_coding = s.huffman == kJpegHuffmanOptimal;
            install_huffman_tables(&cinfo, 0);
        }
        if (s.restartValue != 0) {
            if (s.restartKind == kJpegRestartRows)
                cinfo.restart_in_rows = s.restartValue;
            else
                cinfo.restart_interval = static_cast<uint16_t>(s.restartValue);
        }
        // The counter must start at 0, because *bytes is read from it at the end.
        run.state.count_only = out == nullptr;
        run.state.byte_counter = 0;
        cinfo.output_file = out;
        select_image_reader(&cinfo, s.image);
        compress_image(&cinfo);
    } catch (const jpeg_run_failure& failure) {
        // A failed check in a stage lands here and skips the rest of the run. *bytes then keeps
        // the caller's value.
        services.free_all(&services);
        platform::ShowMessagef("JpegEncoder - %s", failure.message.c_str());
        ok = false;
    }
    if (ok) *bytes = run.state.byte_counter;
    *writeError = run.state.write_error;
    return ok;
}

// 32768 bytes for a 512 x 512 picture give 262144 bits over 262144 pixels, or 1.0. The product is
// taken in double because 65535 x 65535 does not fit in 32 bits.
float BitsPerPixel(int64_t bytes, const LumImage* image) {
    return static_cast<float>(static_cast<double>(bytes) * 8.0 /
                              (static_cast<double>(image->nrow) * static_cast<double>(image->ncol)));
}

}  // namespace

float JpegEncoder(const LumImage* image, int quality, int table, int huffman, int restartValue, int restartKind,
                  int countOnly, const std::string& userFolder) {
    // A count needs no file, so userFolder is ignored. Otherwise the known quality is wrapped as a
    // choice that cannot fail.
    if (countOnly) return JpegEncoderToStream(image, quality, table, huffman, restartValue, restartKind, nullptr);
    return JpegEncoderChoosingQuality(
        image, [quality] { return std::optional<int>(quality); }, table, huffman, restartValue, restartKind,
        userFolder);
}

float JpegEncoderChoosingQuality(const LumImage* image, const std::function<std::optional<int>()>& chooseQuality,
                                 int table,
                                 int huffman, int restartValue, int restartKind, const std::string& userFolder,
                                 int* chosen) {
    if (!CheckPicture(image)) return -1.0f;
    const std::string path = platform::JoinPath(userFolder, kJpegBitstreamFileName);
    // The output is open before the quality is chosen: a file that may not
    // be replaced refuses the run before any coding. The bytes the run
    // wrote are the file's size: nothing is asked of the file once it is in
    // place.
    int64_t bytes = 0;
    int result = platform::WriteFileReplacing(path, [&](const std::string& target) {
        const std::optional<int> quality = chooseQuality();
        if (!quality) return platform::kFailureAlreadyReported;
        // Stored before coding, so the caller has the quality even if the run then fails.
        if (chosen) *chosen = *quality;
        const EncoderSettings settings{image, *quality, table, huffman, restartValue, restartKind};
        std::FILE* file = std::fopen(target.c_str(), "wb");
        // EIO replaces an errno of 0, since a result of 0 would be taken as success.
        if (!file) return errno ? errno : EIO;
        int writeError = 0;
        const bool ok = RunCompression(settings, file, &bytes, &writeError);
        // The file is closed after a failed run too. When both writing and closing fail, the write
        // error is returned, as it came first.
        const int closeError = platform::CloseChecked(file);
        if (!ok) return platform::kFailureAlreadyReported;
        return writeError ? writeError : closeError;
    });
    // 0 is success. kFailureAlreadyReported means the user has seen a message, so none is added;
    // other values are error numbers to be explained.
    if (result != 0) {
        if (result != platform::kFailureAlreadyReported)
            platform::ShowMessagef("JpegEncoder - Could not write %s: %s\n%s", path.c_str(),
                                   platform::WriteErrorReason(result).c_str(),
                                   platform::SaveErrorText(platform::ClassifyFileError(result)));
        return -1.0f;
    }
    return BitsPerPixel(bytes, image);
}

float JpegEncoderToStream(const LumImage* image, int quality, int table, int huffman, int restartValue,
                          int restartKind, std::FILE* out, int* writeError) {
    if (!CheckPicture(image)) return -1.0f;
    int64_t bytes = 0;
    int failedWrite = 0;
    const bool ok = RunCompression({image, quality, table, huffman, restartValue, restartKind}, out, &bytes,
                                   &failedWrite);
    // Passed on after a failed run too. It does not change the return value, so a caller that
    // writes must look at both.
    if (writeError) *writeError = failedWrite;
    return ok ? BitsPerPixel(bytes, image) : -1.0f;
}

// Relies on the rate growing with the quality: a coded rate at or below the target raises low, and
// one above it lowers high.
int JpegQualitySearch(float targetBpp, const LumImage* image, int table, int huffman, int restartValue,
                      int restartKind) {
    int low = 1;
    int high = 100;
    // Qualities 1 and 100 are never coded. They stand for 0 and 8 bits per pixel until a coded
    // quality replaces them.
    float lowRate = 0.0f;
    float highRate = 8.0f;
    int q = 50;
    // Far from a usual target, so that the tolerance test does not stop the loop before the first
    // run.
    float lastRate = 1000.0f;
    while (q < high && std::fabs(lastRate - targetBpp) > 0.005f) {
        lastRate = JpegEncoder(image, q, table, huffman, restartValue, restartKind, 1);
        if (lastRate < 0.0f) return -1;
        if (lastRate <= targetBpp) {
            low = q;
            lowRate = lastRate;
        } else {
            high = q;
            highRate = lastRate;
        }
        // The longest path upwards is 50, 75, 87, 93, 96, 98, 99. Then low is 99 and high 100, the
        // midpoint is 99 again, and the search stops.
        q = (low + high) / 2;
        if (q <= low) break;
    }
    // With rates 0.9 and 1.3 around a target of 1.0, low is returned; on a tie, high.
    return std::fabs(lowRate - targetBpp) < std::fabs(highRate - targetBpp) ? low : high;
}
