#include "platform/StandardOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ostrel::platform {

void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lower ones are open: the lowest free number is this one.
        const int null = ::open("/dev/null", O_RDWR);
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

bool StandardOutputIsOneOf(const std::vector<FileIdentity>& inputs) {
    FileIdentity out;
    return IdentityOfDescriptor(STDOUT_FILENO, &out) && std::find(inputs.begin(), inputs.end(), out) != inputs.end();
}

bool StandardOutputIsOneOf(const std::vector<std::string>& inputs) {
    std::vector<FileIdentity> ids;
    for (const std::string& path : inputs)
        if (FileIdentity id; IdentityOf(path, &id)) ids.push_back(id);
    return StandardOutputIsOneOf(ids);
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
