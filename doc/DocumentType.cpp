/*
 * Decides what kind of document a file becomes. PlanOpen combines the chosen command, the type
 * found from the extension and, for images, the first bytes, and returns either a type or a
 * refusal text with type 0. CommandForType goes the other way, from a document's type to the
 * command that reopens it.
 */
#include "doc/DocumentType.h"

#include "doc/ModuleSlots.h"
#include "platform/Paths.h"

int DocumentTypeFromPath(const std::string& path) {
    const std::string type = ostrel::platform::FileType(path);
    if (type == "bmp" || type == "tif" || type == "tiff") return kDocStill;
    if (type == "seq") return kDocBmpSequence;
    if (type == "mpg" || type == "m1v" || type == "m2v") return kDocMpeg;
    if (type == "yuv" || type == "y") return kDocYuv;
    if (type == "264") return kDocH264;
    return kDocNone;
}

std::string SequenceStemPath(const std::string& path) {
    const std::string type = ostrel::platform::FileType(path);
    // The extra 1 is the dot: "clip.seq" has 8 characters, less 3 and 1 leaves "clip". A path
    // without an extension comes back whole.
    return type.empty() ? path : path.substr(0, path.size() - type.size() - 1);
}

namespace {

bool IsTiffName(const std::string& path) {
    using ostrel::platform::HasFileType;
    return HasFileType(path, "tif") || HasFileType(path, "tiff");
}

// The byte orders of classic TIFF ("II*\0", "MM\0*") and BigTIFF ("II+\0", "MM\0+").
bool StartsAsTiff(const uint8_t* h, size_t n) {
    // The length is tested before any byte is read, so an empty head is simply no match.
    if (n < 4) return false;
    return (h[0] == 'I' && h[1] == 'I' && (h[2] == 42 || h[2] == 43) && h[3] == 0) ||
           (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && (h[3] == 42 || h[3] == 43));
}

bool StartsAsBitmap(const uint8_t* h, size_t n) { return n >= 2 && h[0] == 'B' && h[1] == 'M'; }

// The type keeps its default 0, which marks the refusal. `what` is either empty or begins with its
// own space.
OpenPlan Refused(const std::string& path, const char* what, const char* accepted) {
    OpenPlan plan;
    plan.refusal = "Sorry, " + ostrel::platform::FileName(path) + " cannot be opened" + what + ".\r\n" + accepted;
    return plan;
}

}  // namespace

OpenPlan PlanOpen(OpenCommand command, const std::string& path, const uint8_t* head, size_t headBytes) {
    const int byName = DocumentTypeFromPath(path);
    OpenPlan plan;
    switch (command) {
        case OpenCommand::Image:
            if (byName == kDocStill || StartsAsBitmap(head, headBytes) || StartsAsTiff(head, headBytes)) {
                plan.type = kDocStill;
                // A known image name settles the reader and the bytes are not consulted; only
                // under another name do they choose. So "scan.dat" starting with "II*\0" is read
                // as TIFF, and "scan.bmp" is not, whatever it starts with.
                plan.tiff = byName == kDocStill ? IsTiffName(path) : StartsAsTiff(head, headBytes);
                return plan;
            }
            return Refused(path, " as an image", "Images are Bitmap (.bmp) and Tiff (.tif, .tiff) files.");
        case OpenCommand::Sequence:
            if (byName == kDocYuv || byName == kDocBmpSequence) {
                plan.type = byName;
                return plan;
            }
            return Refused(path, " as an image sequence",
                           "Sequences are raw YUV (.yuv), raw Y (.y) and Bmp sequence (.seq) files.");
        // Neither stream command looks at the name or the bytes here, so these two cannot refuse.
        case OpenCommand::MpegStream: plan.type = kDocMpeg; return plan;
        case OpenCommand::H264Stream: plan.type = kDocH264; return plan;
        // Leaves the switch for the name-only rules below it.
        case OpenCommand::ByName: break;
    }
    if (byName == kDocNone)
        return Refused(path, "",
                       "The file types opened are .bmp, .tif, .tiff, .yuv, .y, .seq, .mpg, .m1v, .m2v and .264.");
    plan.type = byName;
    plan.tiff = byName == kDocStill && IsTiffName(path);
    return plan;
}

OpenCommand CommandForType(int type) {
    switch (type) {
        case kDocStill: return OpenCommand::Image;
        // Both sequence types share one command; PlanOpen tells them apart again by the extension.
        case kDocBmpSequence:
        case kDocYuv: return OpenCommand::Sequence;
        case kDocMpeg: return OpenCommand::MpegStream;
        case kDocH264: return OpenCommand::H264Stream;
        default: return OpenCommand::ByName;
    }
}
