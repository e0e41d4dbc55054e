#pragma once
// CYUVWriter: appends 4:2:0 pictures to a new raw YUV sequence file and, when
// it is destroyed, writes the ".hdr" header that describes them (rows, cols,
// progressive, chroma format 2, pictures). Failed writes are reported; after
// one, the writer saves nothing more and the header counts the pictures
// written before it.
#include <cstdint>
#include <cstdio>
#include <string>

class CYUVWriter {
public:
    // Creates the sequence file (reported when it cannot be created).
    explicit CYUVWriter(const std::string& path);
    // Closes the sequence and writes its header, unless Close did.
    virtual ~CYUVWriter();
    CYUVWriter(const CYUVWriter&) = delete;
    CYUVWriter& operator=(const CYUVWriter&) = delete;

    // Set when the pictures come from the H.264 decoder: only the header's
    // first comment line changes.
    int decoder = 0;

    // Appends one picture: nrow rows of ncol bytes from planes[0], then
    // nrow / 2 rows of ncol / 2 bytes from planes[1] and from planes[2]
    // (row k at byte (k * ncol) / 2). The first picture fixes the size; a
    // picture of another size is refused. Returns the pictures written.
    int SaveYUVFrame(int nrow, int ncol, const uint8_t* const planes[3]);

    int GetRows() const { return nrow_; }
    int GetCols() const { return ncol_; }
    int GetFrames() const { return frames_; }
    const std::string& GetPath() const { return path_; }
    // The header's path: the sequence path with its extension replaced.
    std::string HeaderPath() const;
    // False when the sequence could not be created or a write failed.
    bool IsGood() const { return file_ != nullptr; }
    // Closes the sequence and writes its header; false (after the message)
    // when the sequence was not created, a write failed, or either step
    // failed now. Later saves are refused.
    bool Close();

private:
    bool WriteHeader() const;

    std::string path_;
    std::FILE* file_ = nullptr;
    bool created_ = false;
    bool failed_ = false;  // a write or the close failed
    bool closed_ = false;
    int nrow_ = 0;
    int ncol_ = 0;
    int frames_ = 0;
};
