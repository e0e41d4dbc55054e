/*
 * Holds the fixed wording of the about box, the welcome window and the credits as plain functions
 * without changing state. The short texts are put together by the compiler from adjacent string
 * literals and returned as new strings. The credits are a table built once, in which the last
 * character of a line with text says how the line is drawn.
 */
#include "app/about/AboutTexts.h"

#ifndef OSTREL_VERSION
// Used only when the build defines no version. A replacement must be a quoted string literal too,
// because it is joined to its neighbours by adjacency; a bare number would not compile.
#define OSTREL_VERSION "0.1"
#endif

namespace ostrel::about {

// With the fallback version this gives "Ostrel Version 0.1", a line break and the description. The
// break is ordinary text here, unlike in the credits table, where the same character marks a
// title.
std::string ReleaseText() {
    return "Ostrel Version " OSTREL_VERSION "\n"
           "A workbench for teaching image and video compression";
}

// Has no line breaks of its own: the about box shows it in a word-wrapping label, which breaks it
// to the width at hand.
std::string NoticeText() {
    return "Ostrel is written and kept up by its own development team for courses "
           "on image and video compression. Every figure it reports is measured by "
           "its own implementation of the technique shown.";
}

// The double line break sets the greeting apart from the instructions with an empty line.
std::string WelcomeText() {
    return "Welcome to Ostrel, the workbench for teaching image and video "
           "compression.\n\n"
           "Open an image, a sequence or a stream from the File menu, then choose "
           "a technique from the menus to see what it does to the picture.";
}

// Takes its version from the same macro as ReleaseText, so the two windows cannot show different
// numbers.
std::string WelcomeReleaseText() {
    return "Release " OSTREL_VERSION " - preparing the workbench";
}

// Style codes: '\n' title, '\t' heading (a separator bitmap follows it),
// '\r' sub-heading, '\f' text, '\b' bitmap named by the text before it.
const std::vector<std::string>& StandardCreditsTable() {
    // Each code is a single control character: "Made By\t" is the text "Made By" drawn as a
    // heading, and "linebmp\b" after it names the picture linebmp. A bitmap name must match a
    // picture in the about resources and hold no slash, or LoadAboutBitmap returns null. Text
    // lines are drawn centred on a single line and are not wrapped, so longer sentences are split
    // by hand over several entries.
    static const std::vector<std::string> table = {
        "Ostrel\n",
        "",
        "A workbench for teaching\f",
        "image and video compression\f",
        "",
        "linebmp1\b",
        "",
        "Made By\t",
        "linebmp\b",
        "The Ostrel development team\f",
        "",
        "Design\r",
        "The Ostrel development team\f",
        "",
        "Programming\r",
        "Application shell & image core\f",
        "Still-image coding modules\f",
        "Video coding modules\f",
        "Signal primitives library\f",
        "Image analysis modules\f",
        "",
        "Teaching Material\r",
        "The tutors of the courses\f",
        "that work with Ostrel\f",
        "",
        "Testing\r",
        "The students who tried\f",
        "every release\f",
        "",
        "linebmp1\b",
        "",
        "Still-Image Coding\t",
        "linebmp\b",
        "PCM with dither and channel errors\f",
        "DPCM with optimal prediction\f",
        "Subsampling and prefilters\f",
        "Vector quantization\f",
        "Codebook design\f",
        "Quadtree fractal coding\f",
        "Block DCT coding\f",
        "Subband coding\f",
        "Bit allocation\f",
        "JPEG with bit-rate targeting\f",
        "Wavelet coder parameter pages\f",
        "A template example module\f",
        "",
        "Video Coding\t",
        "linebmp\b",
        "Block-matching motion estimation\f",
        "A video player\f",
        "MPEG-1/2 decoding\f",
        "A wireless-channel simulator\f",
        "MPEG-1/2 encoding\f",
        "H.264 encoder & decoder front end\f",
        "",
        "Image Analysis\t",
        "linebmp\b",
        "LSB, DCT & wavelet watermarks\f",
        "Morphological segmentation\f",
        "Watershed flooding\f",
        "Noise addition\f",
        "Resizing\f",
        "",
        "Signal Primitives\t",
        "linebmp\b",
        "Fill & copy of float images\f",
        "A one-level 2-D wavelet transform\f",
        "Float image resizing\f",
        "Uniform & Gaussian noise\f",
        "Variants chosen at load time\f",
        "",
        "The Image Core\t",
        "linebmp\b",
        "BMP & TIFF pictures\f",
        "Raw YUV & Y sequences\f",
        "Sequences of BMP pictures\f",
        "Quantizer, filter & code tables\f",
        "Spectra, FFT & matrix routines\f",
        "",
        "Figures Reported\t",
        "linebmp\b",
        "Bits per pixel\f",
        "Mean square error\f",
        "SNR & PSNR\f",
        "Bit errors\f",
        "Coding statistics\f",
        "",
        "linebmp1\b",
        "",
        "Thanks\t",
        "linebmp\b",
        "To every student who asked\f",
        "what the quantizer did\f",
        "to the picture\f",
        "",
        "Notice\t",
        "linebmp\b",
        "Ostrel is a teaching tool.\f",
        "Its figures are measured by\f",
        "its own implementations\f",
        "of the techniques it shows.\f",
        "",
        "",
        "",
        "OstrelLogo\b",
    };
    // Built at the first call and kept until the program ends, so callers may hold on to the
    // reference.
    return table;
}

}  // namespace ostrel::about
