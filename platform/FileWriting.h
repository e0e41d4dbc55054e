#pragma once
// Saving files without losing what was there, through ReplacingFile (a
// temporary beside the target, renamed over it only when every byte was
// written), for writers that open the file by name; with the user's error
// texts.
#include <cstdio>
#include <functional>
#include <string>

namespace ostrel::platform {

// What went wrong with a file, from errno.
enum class FileError { None, NotFound, AccessDenied, DiskFull, Other };
FileError ClassifyFileError(int err);

// The reason a file could not be written, in words: "the folder does not
// let the file be replaced" for ReplacingFile's kFolderDeniesReplacing,
// otherwise the system's words for the errno value.
std::string WriteErrorReason(int err);

// What a pair's commit (CommitBoth) left in `left` of `target` (its
// first file) and its second, in words, "; " between two: "the old TARGET
// could not be removed: it stays as PATH" after the pair was put in place
// (`committed`), otherwise "the old TARGET could not be put back: it is
// now PATH", "the new TARGET could not be removed: it stays as PATH" and
// "a new file could not be removed: it stays as PATH" (the second's).
std::string OldFileLeftText(const std::string& target, const std::string& left, bool committed);

// "Sorry, Access Denied", "Sorry, Disk Full", otherwise
// "Sorry, File could not be saved".
const char* SaveErrorText(FileError error);

// A writer returns 0 on success, an errno value on failure, or
// kFailureAlreadyReported when it has shown its own message.
inline constexpr int kFailureAlreadyReported = -1;
using FileWriter = std::function<int(const std::string& target)>;

// Runs the writer on a temporary target (or on the path itself for a
// device) and puts the result in place (ReplacingFile). Returns 0, an
// errno value, or kFailureAlreadyReported; shows nothing itself.
int WriteFileReplacing(const std::string& path, const FileWriter& writer);

// WriteFileReplacing, then shows the save-error text for a failure the
// writer did not report ("Sorry, File could not be saved" followed by a
// line "PATH: REASON" for a cause other than access or a full disk). True
// on success.
bool SaveFileReportingErrors(const std::string& path, const FileWriter& writer);

// fclose that also reports the errors of flushing: 0 or errno.
int CloseChecked(std::FILE* file);

}  // namespace ostrel::platform
