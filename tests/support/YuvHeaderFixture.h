#pragma once
// The text of a raw-sequence header file (.hdr), as the loader tests and
// oracle tests write it: a comment line, then rows, columns, progressive
// flag, chroma format and picture count, one per line, and an optional
// sixth number.
#include <string>

namespace ostrel::test {

inline std::string YuvHeaderText(int rows, int cols, int progressive, int chroma, int frames, int extra = -1,
                                 const std::string& comment = "test sequence") {
    std::string text = "/* " + comment + "\n";
    for (int v : {rows, cols, progressive, chroma, frames}) text += std::to_string(v) + "\n";
    if (extra >= 0) text += std::to_string(extra) + "\n";
    return text;
}

}  // namespace ostrel::test
