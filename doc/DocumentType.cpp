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
    return type.empty() ? path : path.substr(0, path.size() - type.size() - 1);
}
