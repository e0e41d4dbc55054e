#pragma once
// Whole child processes for benchmarks that compare programs: CPU time, peak
// memory and wall time of one run. Programs run without a shell, so paths
// reach them as they stand, whatever characters they hold.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchScratch.h"

extern char** environ;

namespace ostrel::bench {

struct ChildRun {
    bool ok = false;          // started and exited with 0
    double cpuSeconds = 0;    // user + system
    double peakMiB = 0;       // the child's peak resident memory
    double wallSeconds = 0;   // from start to reaped
};

// One run of `args` (searched on PATH), its standard output sent to `out`
// and its standard error to `err` (each left alone when empty). `env` entries
// "NAME=value" are set in the child's environment and a bare "NAME" is taken
// out of it. Spawned rather than forked, so a parent holding large pictures
// pays no page-table copy. A driver's ScratchFolder ends the child on the
// signals that end the driver.
inline ChildRun RunChild(const std::vector<std::string>& args, const std::string& out = "/dev/null",
                         const std::vector<std::string>& env = {}, const std::string& err = "") {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& change : env) replaced = replaced || nameOf(change) == nameOf(entry);
        if (!replaced) environment.push_back(entry);
    }
    for (const std::string& change : env)
        if (change.find('=') != std::string::npos) environment.push_back(change);

    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = SpawnChild(&pid, argv[0], &actions, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (!WaitChild(pid, &status, &usage)) return run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The words of a fixed option list ("-c:v mpeg2video -b:v 6M"), as arguments.
inline std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// User plus system seconds of one run of `args`, with `env` ("NAME=value",
// or empty) added to its environment; -1 when it could not run or did not
// exit with 0.
inline double ChildCpuSeconds(const std::vector<std::string>& args, const std::string& out = "/dev/null",
                              const std::string& env = "") {
    const ChildRun run = RunChild(args, out, env.empty() ? std::vector<std::string>{} : std::vector<std::string>{env});
    return run.ok ? run.cpuSeconds : -1;
}

}  // namespace ostrel::bench
