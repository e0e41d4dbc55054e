#include "platform/FileWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/MessageBox.h"

namespace ostrel::platform {

FileError ClassifyFileError(int err) {
    switch (err) {
        case 0: return FileError::None;
        case ENOENT: return FileError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS: return FileError::AccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return FileError::DiskFull;
        default: return FileError::Other;
    }
}

const char* SaveErrorText(FileError error) {
    switch (error) {
        case FileError::AccessDenied: return "Sorry, Access Denied";
        case FileError::DiskFull: return "Sorry, Disk Full";
        default: return "Sorry, File could not be saved";
    }
}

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

int WriteFileReplacing(const std::string& path, const FileWriter& writer) {
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return writer(path);  // a device or pipe
    if (exists && ::access(path.c_str(), W_OK) != 0) return errno;

    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".saving-XXXXXX";
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // with the terminating 0
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno;
    // New files get the usual permissions; replaced ones keep theirs.
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);

    std::string tempPath(temp.data());
    int result = writer(tempPath);
    if (result == 0 && ::rename(tempPath.c_str(), path.c_str()) != 0) result = errno;
    if (result != 0) ::unlink(tempPath.c_str());
    return result;
}

bool SaveFileReportingErrors(const std::string& path, const FileWriter& writer) {
    int result = WriteFileReplacing(path, writer);
    if (result == 0) return true;
    if (result != kFailureAlreadyReported) ShowMessage(SaveErrorText(ClassifyFileError(result)));
    return false;
}

}  // namespace ostrel::platform
