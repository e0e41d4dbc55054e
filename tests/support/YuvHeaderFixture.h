#pragma once
// The text of a raw-sequence header file (.hdr), as the loader tests and
// oracle tests write it: a comment line, then rows, columns, progressive
// flag, chroma format and picture count, one per line, and an optional
// sixth number.
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace ostrel::test {

inline std::string YuvHeaderText(int rows, int cols, int progressive, int chroma, int frames, int extra = -1,
                                 const std::string& comment = "test sequence") {
    std::string text = "/* " + comment + "\n";
    for (int v : {rows, cols, progressive, chroma, frames}) text += std::to_string(v) + "\n";
    if (extra >= 0) text += std::to_string(extra) + "\n";
    return text;
}

// A header for a file in `folder` whose first five values lie in its first
// block (as the C library reads the folder's files) and whose sixth,
// `extra`, lies in the second, after comment lines: a failed read of the
// second block loses the sixth value alone.
inline std::string YuvHeaderWithSixthInSecondBlock(const std::string& folder, int rows, int cols, int progressive,
                                                   int chroma, int frames, int extra) {
    struct stat st {};
    const size_t block = ::stat(folder.c_str(), &st) == 0 && st.st_blksize > 0 ? st.st_blksize : BUFSIZ;
    std::string text = YuvHeaderText(rows, cols, progressive, chroma, frames);
    while (text.size() <= block + 16) text += "/* " + std::string(60, '-') + "\n";
    return text + std::to_string(extra) + "\n";
}

}  // namespace ostrel::test
