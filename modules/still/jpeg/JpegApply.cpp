/*
 * Runs one JPEG coding round trip and puts its settings and figures into words. JpegApply turns
 * the start bitmap into luminance and passes it to RunJpegCoding, which encodes it, decodes the
 * coded file from the user folder into the reconstruction, compares the two and fills a JpegRun.
 * Encoder and decoder meet through that file, so the coding has to succeed before decoding starts.
 * The text helpers take settings and figures and change neither; those that print figures must run
 * after the measuring.
 */
#include "modules/still/jpeg/JpegApply.h"

#include <cstdio>
#include <optional>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "imaging/LumImage.h"
#include "modules/still/jpeg/JpegDecoder.h"
#include "platform/TextFormat.h"

using ostrel::platform::FormatText;

namespace {

// Indexed by the table setting. The entries stand in zigzag order, not as the 8x8 matrix: in the
// first text the third number, 12, is the start of the matrix's second row.
const char* const kTableTexts[4] = {
    "Currently selected Quantization Table:\r\n\r\n   16   11   12   14   12   10   16   14\r\n   13   14   18   17   "
    "16   19   24   40\r\n   26   24   22   22   24   49   35   37\r\n   29   40   58   51   61   60   57   51\r\n   56   "
    "55   64   72   92   78   64   68\r\n   87   69   55   56   80  109  81   87\r\n   95   98 103 104 103   62   77 "
    "113\r\n  121 112 100 120  92  101 103  99",
    "Currently selected Quantization Table:\r\n\r\n   17   18   18   24   21   24   47   26\r\n   26   47   99   66   "
    "56   66   99   99\r\n   99   99   99   99   99   99   99   99\r\n   99   99   99   99   99   99   99   99\r\n   99   "
    "99   99   99   99   99   99   99\r\n   99   99   99   99   99   99   99   99\r\n   99   99   99   99   99   99   99 "
    "  99\r\n   99   99   99   99   99   99   99   99",
    "Currently selected Quantization Table:\r\n\r\n   50   50   50   50   50   50   50   50\r\n   50   50   50   50   "
    "50   50   50   50\r\n   50   50   50   50   50   50   50   50\r\n   50   50   50   50   50   50   50   50\r\n   50   "
    "50   50   50   50   50   50   50\r\n   50   50   50   50   50   50   50   50\r\n   50   50   50   50   50   50   50 "
    "  50\r\n   50   50   50   50   50   50   50   50",
    "Currently selected Quantization Table:\r\n\r\n 128   88   96 112   96 112   80   80\r\n   80   80   56   56   56   "
    "56   56   40\r\n   40   40   40   40   40   24   24   24\r\n   24   24   24   24     8     8     8     8\r\n     8     "
    "8     8     8     8     8     8     8\r\n     8     8     8     8     8     8     8     8\r\n     8     8     8     8   "
    "  8     8     8     8\r\n     8     8     8     8     8     8     8     8",
};

// These lists and kTableTexts share one index, the table setting. An entry moved in one has to
// move in the others, or a result is labelled with a table it was not coded with.
const char* const kTableShort[4] = {"Y", "UV", "Flt", "H-E"};
const char* const kTableInfo[4] = {"Standard Y", "Standard UV", "Flat", "High-Emphasis"};
const char* const kHuffmanShort[3] = {"FLC", "VLC", "opt"};
const char* const kHuffmanInfo[3] = {"FLC", "Standard VLC", "Optimal VLC"};

// The settings come from the dialog's pages; out-of-range values (never
// produced there) read as the nearest valid one rather than off the tables.
int TableIndex(int table) { return table < 0 ? 0 : table > 3 ? 3 : table; }
// The Huffman lists have three entries against four for the tables, so the upper limit is 2: a
// setting of 5 reads as "opt".
int HuffmanIndex(int huffman) { return huffman < 0 ? 0 : huffman > 2 ? 2 : huffman; }

// "No", "1r", "1b" or "10r".
std::string MarkerCode(const JpegModuleSettings& s) {
    // The unit is looked at last, because a count of 10 means rows whatever restartUnit holds. A
    // count of 1 gives "1r" with rows and "1b" with blocks.
    if (s.restartCount == 0) return "No";
    if (s.restartCount == 10) return "10r";
    return FormatText("%d%s", s.restartCount, s.restartUnit == kJpegRestartRows ? "r" : "b");
}

// Follows the same order of tests as MarkerCode, so name and information text agree on the
// markers. The count itself is not printed for the row and block wordings, which are phrased for a
// count of 1.
std::string MarkerInfo(const JpegModuleSettings& s) {
    if (s.restartCount == 0) return "   Restart Markers\t\t: NO\r\n";
    if (s.restartCount == 10) return "   Restart Markers\t\t: Each 10 Row\r\n";
    return s.restartUnit == kJpegRestartRows ? "   Restart Markers\t\t: Each Row\r\n"
                                              : "   Restart Markers\t\t: Each Block\r\n";
}

// The result picture's name and title list the same settings in the same
// order; they differ only in the words around each value.
struct LabelWords {
    const char* open;   // before the picture's name
    const char* close;  // after it
    // One of quality and bitrate is used per label: quality in mode 1, bitrate in any other mode.
    const char* quality;
    const char* bitrate;
    const char* smoothing;
    const char* table;
    const char* huffman;
    const char* markers;
    const char* errors;
    const char* separator;  // after every setting but the last
};
// Both sets are filled by position, so a new LabelWords field needs its word at the same place in
// each. For a picture "Boat" at quality 75, table 0, Huffman 1 and the rest off, this set gives
// "JPG_Boat_75_No_Y_VLC_No_No".
constexpr LabelWords kNameWords = {"JPG_", "", "_", "_", "_", "_", "_", "_", "_", ""};
// The same run gives "JPG(Boat): Qlty:75 Smooth:No Quant:Y Huff:VLC Mark:No Err:No".
constexpr LabelWords kTitleWords = {"JPG(", "): ", "Qlty:", "Bitr:", "Smooth:", "Quant:", "Huff:", "Mark:", "Err:", " "};

std::string ResultLabel(const LabelWords& w, const JpegModuleSettings& s, const std::string& pictureName) {
    std::string label = w.open + pictureName + w.close;
    label += s.mode == 1 ? w.quality + FormatText("%i", s.quality) : w.bitrate + FormatText("%1.2f", s.targetBitrate);
    label += w.separator;
    // Word and value are both C strings here, which + cannot join, so they are appended in two
    // steps.
    label += w.smoothing;
    label += s.smoothing ? "Yes" : "No";
    label += w.separator;
    label += w.table;
    label += kTableShort[TableIndex(s.table)];
    label += w.separator;
    label += w.huffman;
    label += kHuffmanShort[HuffmanIndex(s.huffman)];
    label += w.separator;
    label += w.markers + MarkerCode(s);
    label += w.separator;
    label += w.errors;
    // Just an exact 0 reads as "No"; 0.001 prints as "0.00100".
    label += s.errorProbability == 0.0f ? std::string("No") : FormatText("%1.5f", s.errorProbability);
    return label;
}

// Builds the short report. Outside mode 0 the text starts with the bit rate, since the quality was
// then chosen by the user and not searched for.
std::string ReportText(const JpegModuleSettings& s, const JpegFigures& r) {
    std::string text;
    if (s.mode == 0) text = FormatText(" Optimized Quality Factor\t: %d\r\n", r.codedQuality);
    // When the two pictures match, the ratios have no finite value, so snr and psnr are not passed
    // to the format at all and the word "Infinite" takes their place.
    if (r.infinite)
        text += FormatText(" Encoded Bitrate\t\t:  %.1f (bpp)\r\n Mean Square Error\t\t:%7.1f\r\n Signal-to-Noise Ratio\t: "
                           "Infinite (dB)\r\n PSNR\t\t\t: Infinite (dB)\r\n Number of Bit Errors due to\r\n      Channel "
                           "Corruption\t: %d",
                           r.bitRate, r.mse, r.bitErrors);
    else
        text += FormatText(" Encoded Bitrate\t\t:  %.1f (bpp)\r\n Mean Square Error\t\t:%7.1f\r\n Signal-to-Noise "
                           "Ratio\t:%7.1f (dB)\r\n PSNR\t\t\t:%7.1f (dB)\r\n Number of Bit Errors due to\r\n      Channel "
                           "Corruption\t: %d",
                           r.bitRate, r.mse, r.snr, r.psnr, r.bitErrors);
    return text;
}

std::string InformationText(const JpegModuleSettings& s, const std::string& name, const JpegFigures& r) {
    std::string text;
    if (s.mode == 1) {
        if (r.infinite)
            text = FormatText("JPEG ENCODED %s image\r\n   Desired Quality\t\t: %i\r\n   Mean Square Error\t\t:%6.1f\r\n   "
                              "Signal-to-Noise Ratio\t\t: Infinite (dB)\r\n   PSNR\t\t\t\t: Infinite (dB)\r\n",
                              name.c_str(), s.quality, r.mse);
        else
            text = FormatText("JPEG ENCODED %s image\r\n   Desired Quality\t\t: %i\r\n   Mean Square Error\t\t:%6.1f\r\n   "
                              "Signal-to-Noise Ratio\t\t:%6.1f (dB)\r\n   PSNR\t\t\t\t:%6.1f (dB)\r\n",
                              name.c_str(), s.quality, r.mse, r.snr, r.psnr);
    } else {
        if (r.infinite)
            text = FormatText("JPEG ENCODED %s image\r\n   Desired Bitrate\t\t\t: %1.2f (bpp)\r\n   Optimized Quality "
                              "Factor\t: %d\r\n   Mean Square Error\t\t:%6.1f\r\n   Signal-to-Noise Ratio\t\t: Infinite "
                              "(dB)\r\n   PSNR\t\t\t\t: Infinite (dB)\r\n",
                              name.c_str(), s.targetBitrate, r.codedQuality, r.mse);
        else
            text = FormatText("JPEG ENCODED %s image\r\n   Desired Bitrate\t\t\t: %1.2f (bpp)\r\n   Optimized Quality "
                              "Factor\t: %d\r\n   Mean Square Error\t\t:%6.1f\r\n   Signal-to-Noise Ratio\t\t:%6.1f "
                              "(dB)\r\n   PSNR\t\t\t\t:%6.1f (dB)\r\n",
                              name.c_str(), s.targetBitrate, r.codedQuality, r.mse, r.snr, r.psnr);
    }
    text += s.smoothing ? "   Output Smoothing\t\t: Applied\r\n" : "   Output Smoothing\t\t: NOT Applied\r\n";
    text += FormatText("   Quantization\t\t\t: %s\r\n", kTableInfo[TableIndex(s.table)]);
    text += FormatText("   Huffman Coding\t\t: %s\r\n", kHuffmanInfo[HuffmanIndex(s.huffman)]);
    text += MarkerInfo(s);
    if (s.errorProbability == 0.0f)
        text += "   No Channel Errors Simulated\r\n\r\n";
    else
        text += FormatText("   Channel Errors Probability\t: %1.5f\r\n\r\n", s.errorProbability);
    text += FormatText("   Encoded Bitrate\t\t: %.2f (bpp)\r\n   Bit Errors due to\r\n   \tChannel Corruption\t: %d",
                       r.bitRate, r.bitErrors);
    return text;
}

}  // namespace

std::string JpegTableText(int table) { return kTableTexts[TableIndex(table)]; }

std::string JpegResultName(const JpegModuleSettings& s, const std::string& pictureName) {
    return ResultLabel(kNameWords, s, pictureName);
}

std::string JpegResultTitle(const JpegModuleSettings& s, const std::string& pictureName) {
    return ResultLabel(kTitleWords, s, pictureName);
}

// The status becomes Done at the last step, after the texts are built; JpegApply relies on this
// when it tests run.Done() before it publishes a bitmap.
JpegRun RunJpegCoding(const JpegModuleSettings& s, const LumImage& input, const std::string& pictureName,
                      const std::string& userDir, LumImage* reconstruction) {
    JpegRun run;
    if (!ostrel::RequireFolder(userDir, kJpegNoUserFolderMessage, &run)) return run;

    // A reference into the record, so what the steps below store in r is what the caller receives.
    JpegFigures& r = run.figures;
    // The quality is searched once the output is open, so a file that may
    // not be replaced refuses the run before the search's codings.
    auto quality = [&]() -> std::optional<int> {
        // In mode 1 no search is run. Otherwise a negative search result becomes nullopt, which
        // keeps a failed search apart from a usable quality.
        if (s.mode == 1) return s.quality;
        const int found =
            JpegQualitySearch(s.targetBitrate, &input, s.table, s.huffman, s.restartCount, s.restartUnit);
        if (found < 0) return std::nullopt;
        return found;
    };
    r.bitRate = JpegEncoderChoosingQuality(&input, quality, s.table, s.huffman, s.restartCount, s.restartUnit, userDir,
                                           &r.codedQuality);
    if (r.bitRate < 0.0f) return run;  // the encoder has reported why

    // The plane is touched just when there is one; JpegDecoder makes its own check of the picture
    // and refuses it with a message.
    if (reconstruction && reconstruction->plane[0]) {
        float* plane = reconstruction->FloatPlane();
        // Widened before multiplying: 50000 x 50000 samples is 2.5 billion, more than a 32-bit int
        // holds.
        const int64_t n = int64_t{reconstruction->nrow} * reconstruction->ncol;
        for (int64_t i = 0; i < n; i++) plane[i] = 128.0f;
    }
    // Has to follow the fill above, because the decoder leaves samples it does not reach as they
    // were. An error probability of 0 reads the file back unchanged.
    r.bitErrors = JpegDecoder(reconstruction, s.smoothing, s.errorProbability, userDir);

    // The call takes arrays of three, of which the single-plane picture needs entry 0. The PSNR
    // goes straight into the figures, and a nonzero return marks the infinite case.
    float mse[3] = {}, snr[3] = {};
    r.infinite = MseSnrImg(mse, snr, &r.psnr, &input, reconstruction, 0) != 0;
    r.mse = mse[0];
    r.snr = snr[0];

    // The null stands where JpegApply passes a bitmap: a caller of RunJpegCoding gets name, title
    // and information without a picture. InformationText prints r, so this cannot move above the
    // measuring.
    ostrel::PublishResult(&run, 1, nullptr, JpegResultName(s, pictureName), JpegResultTitle(s, pictureName),
                          InformationText(s, pictureName, r));
    run.report = ReportText(s, r);
    run.status = ostrel::RunStatus::Done;
    return run;
}

// The folder is checked before any picture is converted or allocated, and again in RunJpegCoding,
// which can be called by itself.
JpegRun JpegApply(const JpegModuleSettings& s, const CDib& start, const std::string& userDir, CDib* result) {
    JpegRun run;
    if (!ostrel::RequireFolder(userDir, kJpegNoUserFolderMessage, &run)) return run;
    CImageHolder input, reconstruction;
    // The || order matters: the reconstruction copies the layout of input, so input must have been
    // filled first. It also gives the decoder a picture of the same size as the one coded.
    if (!ostrel::StartPictureToLum(start, "JPEG", &input) || !ostrel::AllocPictureLike(input, &reconstruction))
        return run;

    // Replaces the whole record, so status, figures and texts of the coding reach the caller even
    // when it failed.
    run = RunJpegCoding(s, *input.image, start.name, userDir, reconstruction.image);
    if (run.Done()) {
        // Copied rather than referenced, because PublishResult is given the same run and the same
        // window number along with these strings.
        const ostrel::ResultWindow window = run.Result(1);
        ostrel::PublishResult(&run, 1, reconstruction, result, window.name, window.title, window.information);
    }
    return run;
}
