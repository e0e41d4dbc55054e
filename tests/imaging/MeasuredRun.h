#pragma once
// A program run with its standard error in a file, and the most memory it
// held: what the picture tools' refusals are measured by.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace ostrel::test {

struct Measured {
    int status = -1;     // exit status, or -1 when it did not exit normally
    std::string errors;  // its standard error
    long peakKb = 0;     // its peak resident size
};

// Started by fork, not posix_spawn: a child that shares the test's memory
// until it runs the program (as vfork does) starts its peak at the test's
// peak; a forked one starts at what the test holds now.
inline Measured RunMeasured(const std::vector<std::string>& argv, const std::string& errorFile) {
    Measured m;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) {
        if (out >= 0) ::close(out);
        if (err >= 0) ::close(err);
        return m;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {  // only calls that are safe between fork and exec
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    if (pid < 0) return m;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return m;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peakKb = usage.ru_maxrss;
    m.errors = ReadText(errorFile);
    return m;
}

}  // namespace ostrel::test
