#include "platform/StandardOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FileReading.h"
#include "platform/Paths.h"

namespace ostrel::platform {

void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lower ones are open: the lowest free number is this one.
        const int null = OpenRetrying(AT_FDCWD, "/dev/null", O_RDWR);
        if (null != fd) _exit(1);
    }
}

bool IdentityOf(const std::string& path, FileIdentity* id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

bool IdentityOfDescriptor(int fd, FileIdentity* id) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

namespace {

bool IsOneOf(const FileIdentity& id, const std::vector<FileIdentity>& ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The path a descriptor of a regular file was opened by ("" for anything
// else, or a file no longer named). A folder that folds case may give each
// spelling of a file its own number (FAT behind FUSE): there the names tell.
std::string RegularFilePath(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0) return "";
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path);
    if (n <= 0 || size_t(n) >= sizeof path || path[0] != '/') return "";
    return std::string(path, size_t(n));
}

}  // namespace

bool StandardOutputIsOneOf(const std::vector<FileIdentity>& inputs) {
    FileIdentity out;
    if (!IdentityOfDescriptor(STDOUT_FILENO, &out)) return false;
    if (IsOneOf(out, inputs)) return true;
    const std::string outPath = RegularFilePath(STDOUT_FILENO);
    if (outPath.empty()) return false;
    // An input known by its number alone is compared by name where it is
    // open: under the name it was opened by.
    DIR* listing = ::opendir("/proc/self/fd");
    if (!listing) return false;
    bool same = false;
    while (const dirent* entry = ::readdir(listing)) {
        const int fd = std::atoi(entry->d_name);
        FileIdentity id;
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || fd == STDOUT_FILENO || fd == ::dirfd(listing) ||
            !IdentityOfDescriptor(fd, &id) || !IsOneOf(id, inputs))
            continue;
        const std::string path = RegularFilePath(fd);
        if (!path.empty() && SameDestination(outPath, path)) {
            same = true;
            break;
        }
    }
    ::closedir(listing);
    return same;
}

bool StandardOutputIsOneOf(const std::vector<std::string>& inputs) {
    FileIdentity out;
    if (!IdentityOfDescriptor(STDOUT_FILENO, &out)) return false;
    for (const std::string& path : inputs)
        if (FileIdentity id; IdentityOf(path, &id) && id == out) return true;
    const std::string outPath = RegularFilePath(STDOUT_FILENO);
    if (outPath.empty()) return false;
    return std::any_of(inputs.begin(), inputs.end(),
                       [&](const std::string& path) { return FileExists(path) && SameDestination(outPath, path); });
}

void SayStandardOutputFailed(const char* program, int err) {
    if (err) std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(err));
    else std::fprintf(stderr, "%s: cannot write to standard output\n", program);
}

bool FinishStandardOutput(const char* program) {
    errno = 0;
    const bool failedBefore = std::ferror(stdout) != 0;
    const int flushed = std::fflush(stdout);
    const int err = errno;
    if (!failedBefore && flushed == 0) return true;
    // An earlier write that failed left no reason behind.
    SayStandardOutputFailed(program, flushed != 0 ? err : 0);
    return false;
}

}  // namespace ostrel::platform
