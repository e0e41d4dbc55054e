/*
 * Runs a caller's writer on the path ReplacingFile gives out, commits what it wrote, and turns a
 * failure into words for the user. Errors travel as one int that mixes errno values with two
 * private codes, which are tested before the system is asked for its reason.
 */
#include "platform/FileWriting.h"

#include <cerrno>
#include <cstdio>

#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "platform/TextFormat.h"

namespace ostrel::platform {

// ENOENT gets its own value, but SaveErrorText words it like Other.
FileError ClassifyFileError(int err) {
    switch (err) {
        case 0: return FileError::None;
        case ENOENT: return FileError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case kFolderDeniesReplacing: return FileError::AccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return FileError::DiskFull;
        default: return FileError::Other;
    }
}

std::string WriteErrorReason(int err) {
    if (err == kFolderDeniesReplacing) return "the folder does not let the file be replaced";
    return SystemReason(err);
}

// `committed` changes only the wording for the first file's old content. An empty `left` gives an
// empty text.
std::string OldFileLeftText(const std::string& target, const std::string& left, bool committed) {
    std::string text;
    for (const LeftFile& file : DecodeLeftFiles(left)) {
        if (!text.empty()) text += "; ";
        switch (file.holds) {
            case LeftFile::Holds::kFirstsOld:
                text += committed ? "the old " + target + " could not be removed: it stays as " + file.path
                                  : "the old " + target + " could not be put back: it is now " + file.path;
                break;
            case LeftFile::Holds::kFirstsNew:
                text += "the new " + target + " could not be removed: it stays as " + file.path;
                break;
            case LeftFile::Holds::kSecondsNew:
                text += "a new file could not be removed: it stays as " + file.path;
                break;
        }
    }
    return text;
}

const char* SaveErrorText(FileError error) {
    switch (error) {
        case FileError::AccessDenied: return "Sorry, Access Denied";
        case FileError::DiskFull: return "Sorry, Disk Full";
        default: return "Sorry, File could not be saved";
    }
}

// The stream is closed even when the flush fails, so it must not be used afterwards. The flush
// error wins as the earlier cause, and a failure that leaves errno at 0 becomes EIO, so no failure
// returns 0.
int CloseChecked(std::FILE* file) {
    errno = 0;
    int flushed = std::fflush(file);
    int flushErr = errno;
    errno = 0;
    int closed = std::fclose(file);
    int closeErr = errno;
    if (flushed != 0) return flushErr ? flushErr : EIO;
    if (closed != 0) return closeErr ? closeErr : EIO;
    return 0;
}

// An early return leaves an existing regular file as it was. The writer must close its own handle
// before it returns: bytes still buffered there would miss the flush in Commit.
int WriteFileReplacing(const std::string& path, const FileWriter& writer) {
    ReplacingFile file;
    if (const int opened = file.Open(path)) return opened;
    if (const int result = writer(file.WritingPath())) return result;  // the temporary goes with `file`
    return file.Commit();
}

bool SaveFileReportingErrors(const std::string& path, const FileWriter& writer) {
    int result = WriteFileReplacing(path, writer);
    if (result == 0) return true;
    // Tested before ClassifyFileError, which would make Other of -1 and bring up a second message.
    if (result == kFailureAlreadyReported) return false;
    // "Access Denied" and "Disk Full" name their cause; any other failure
    // says the file and the system's reason under the general text.
    const FileError error = ClassifyFileError(result);
    std::string text = SaveErrorText(error);
    // kFolderDeniesReplacing is classed as AccessDenied, so it adds no second line here; ENOENT
    // does.
    if (error != FileError::AccessDenied && error != FileError::DiskFull)
        text += "\r\n" + path + ": " + WriteErrorReason(result);
    ShowMessage(text);
    return false;
}

}  // namespace ostrel::platform
