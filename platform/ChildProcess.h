#pragma once
// One child program with its standard output and standard error on one pipe
// that the parent reads, and a standard input pipe the parent keeps open
// without writing. The program gets an argument vector (no shell), the
// parent's environment and current folder. The exit status is kept.
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrel::platform {

struct ChildExit {
    bool reaped = false;       // the child has ended and was waited for
    bool signalled = false;    // ended by a signal (then `code` is the signal)
    bool killedByUs = false;   // we sent SIGKILL
    int code = 0;              // exit status, or the signal number

    bool Success() const { return reaped && !signalled && code == 0; }
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (a path; no PATH search) with argv. False, with a reason
    // in *error, when a pipe cannot be made, the fork fails, or the program
    // cannot be executed (exec's error is passed back through a pipe).
    bool Start(const std::vector<std::string>& argv, std::string* error);

    // Started and not yet waited for.
    bool Running() const { return pid_ > 0; }
    // The read end of the output pipe, or -1.
    int OutputFd() const { return out_; }

    // Waits up to `timeoutMs` for the child to end (polling); true once it
    // has been reaped (also when it had been reaped before).
    bool WaitForExit(int timeoutMs);

    // Closes our pipe ends, gives the child `graceMs` to end, kills it when it
    // is still running and always reaps it. Safe to call twice.
    void Stop(int graceMs = 200);

    const ChildExit& Exit() const { return exit_; }

private:
    void CloseFds();
    void Reaped(int status);

    pid_t pid_ = -1;
    int out_ = -1;  // read end of stdout + stderr
    int in_ = -1;   // write end of stdin, never written
    ChildExit exit_;
};

// A text for a child's end that was not a clean exit 0: "exit status 3",
// "signal 9 (killed)", or "" for success.
std::string DescribeChildExit(const ChildExit& exit);

}  // namespace ostrel::platform
