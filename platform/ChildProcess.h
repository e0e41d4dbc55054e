#pragma once
// One child program with its standard output and standard error on one pipe
// that the parent reads, and a standard input pipe the parent keeps open
// without writing. The program gets an argument vector (no shell), the
// parent's environment and current folder. The exit status is kept.
//
// A stop asks first: the child gets the stop signal, on which a program that
// writes through a temporary puts what it has done in place and exits, or
// SIGTERM, on which it removes its temporaries and the old files stay. A
// child that has not ended when the grace is over is killed.
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/ReplacingFile.h"  // kStopSignal

namespace ostrel::platform {

// How a stop asks the child to end: Commit sends kStopSignal (the user's
// stop: what was done so far is kept), Discard sends SIGTERM (a failed run:
// nothing of it may replace an old file). The child starts with both
// signals' default action (the end of the program) and unblocked, whatever
// the parent does with them.
enum class StopRequest { Commit, Discard };

// How long a stopped child gets to put its work in place and end. Generous:
// it bounds a child that ignores the stop, not one that obeys it.
inline constexpr int kStopGraceMs = 10000;

struct ChildExit {
    bool reaped = false;       // the child has ended and was waited for
    bool signalled = false;    // ended by a signal (then `code` is the signal)
    bool stopRequested = false;  // a stop sent its signal
    int stopSignal = 0;        // which one: kStopSignal or SIGTERM
    bool killedByUs = false;   // we sent SIGKILL
    int code = 0;              // exit status, or the signal number

    bool Success() const { return reaped && !signalled && code == 0; }
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // a child still running is stopped with Discard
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

    // Sends the signal `how` asks for and gives the child `graceMs` to end,
    // reading and dropping what it still writes (a child in the middle of a
    // write gets to its end); then closes our pipe ends, kills the child
    // when it still runs and always reaps it. Safe to call twice.
    void Stop(StopRequest how, int graceMs = kStopGraceMs);
    // Kills the child at once (SIGKILL), closes our ends and reaps it.
    void Kill();

    const ChildExit& Exit() const { return exit_; }

private:
    void CloseFds();
    void Reaped(int status);
    bool TryReap();
    void KillAndReap();

    pid_t pid_ = -1;
    int out_ = -1;  // read end of stdout + stderr
    int in_ = -1;   // write end of stdin, never written
    ChildExit exit_;
};

// A text for a child's end that was not a clean exit 0: "exit status 3",
// "ended by signal 9 (stopped by us)", or "" for success.
std::string DescribeChildExit(const ChildExit& exit);

}  // namespace ostrel::platform
