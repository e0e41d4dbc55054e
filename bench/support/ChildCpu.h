#pragma once
// CPU time of a whole child process, for benchmarks that compare programs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ostrel::bench {

// User plus system seconds of one run of `args` (searched on PATH), its
// standard output sent to `out`, with `env` ("NAME=value", or empty) added
// to its environment; -1 when it could not run or did not exit with 0.
inline double ChildCpuSeconds(const std::vector<std::string>& args, const std::string& out = "/dev/null",
                              const std::string& env = "") {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
        if (!env.empty()) putenv(const_cast<char*>(env.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace ostrel::bench
