#pragma once
// CYUVWriter: appends 4:2:0 pictures to a raw YUV sequence and, when it is
// closed or destroyed, writes the ".hdr" header that describes them (rows,
// cols, progressive, chroma format 2, pictures). Both are written through
// the platform's replacing file, and both are started by the constructor,
// so a header that cannot be made refuses the save before the first
// picture. The sequence and its header take the place of what was there
// only together, at Close (both flushed to the disk first; a header that
// cannot be put in place puts the old sequence back), so a run that fails
// (Discard, or a write that failed) leaves the old sequence and header as
// they were, and a run that is stopped keeps the pictures saved so far
// with a header that counts them. Failures are reported; after one, the
// writer saves nothing more.
#include <cstdint>
#include <string>

#include "platform/ReplacingFile.h"

class CYUVWriter {
public:
    // Starts the sequence and its header; when either cannot be made the
    // message names it and the reason, and the writer is not good.
    explicit CYUVWriter(const std::string& path);
    // Close, unless Close or Discard came first.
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
    // False when the sequence or its header could not be created or a
    // write failed.
    bool IsGood() const { return created_ && !failed_ && !closed_; }
    // Puts the sequence and its header in place; false (after the message)
    // when they were not created, a write failed (the old files then stay),
    // or either could not be put in place now. An old sequence the pair's
    // commit left under another name is named in a message (the failure's
    // own, or one of its own after a save). Later saves are refused.
    bool Close();
    // Leaves the sequence and header that were there; nothing is saved.
    void Discard();

private:
    std::string HeaderText() const;

    std::string path_;
    ostrel::platform::ReplacingFile sequence_;
    ostrel::platform::ReplacingFile header_;
    bool created_ = false;  // both started
    bool failed_ = false;  // a write failed
    bool closed_ = false;  // Close or Discard came
    bool committed_ = false;
    int nrow_ = 0;
    int ncol_ = 0;
    int frames_ = 0;
};
