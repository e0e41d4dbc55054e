/*
 * Runs one program through fork and execve, joined to the parent by pipes, and tracks it in pid_,
 * which is above 0 only while the child still has to be reaped. Start fills pid_, the pipe ends
 * and a fresh exit_; the calls that wait or stop reap through waitpid, and Reaped turns the status
 * into exit_ before it sets pid_ to -1. That reset keeps a later call from signalling a process id
 * the system may have given to another program.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/TextFormat.h"

extern char** environ;

namespace ostrel::platform {
namespace {
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void SleepMs(int ms) {
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep writes the time left into t, so an
    // interrupted sleep goes on with the rest.
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

long long NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
}  // namespace

ChildProcess::~ChildProcess() { Stop(StopRequest::Discard); }

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = FormatText("%s: %s", what, SystemReason(errno).c_str());
        return false;
    };
    if (argv.empty()) {
        if (error) *error = "no program";
        return false;
    }
    // The ends are close-on-exec, so the program keeps only the copies on 0, 1 and 2; a stray
    // write end would keep the reader from seeing the end of a pipe.
    int outPipe[2], inPipe[2], execPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return fail("pipe");
    if (::pipe2(inPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]), ::close(outPipe[1]);
        return fail("pipe");
    }
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        for (int fd : {outPipe[0], outPipe[1], inPipe[0], inPipe[1]}) ::close(fd);
        return fail("pipe");
    }
    // Built before the fork: the child may only call async-signal-safe functions.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {outPipe[0], outPipe[1], inPipe[0], inPipe[1], execPipe[0], execPipe[1]}) ::close(fd);
        return fail("fork");
    }
    if (pid == 0) {
        // dup2 clears close-on-exec on the copies; the originals close at exec.
        if (::dup2(inPipe[0], 0) < 0 || ::dup2(outPipe[1], 1) < 0 || ::dup2(outPipe[1], 2) < 0) _exit(127);
        ::signal(SIGPIPE, SIG_DFL);
        // An ignored or blocked signal stays so across exec: either stop must reach the program.
        ::signal(kStopSignal, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, kStopSignal);
        sigaddset(&stop, SIGTERM);
        ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        ::execve(args[0], args.data(), environ);
        const int e = errno;
        [[maybe_unused]] ssize_t n = ::write(execPipe[1], &e, sizeof e);
        _exit(127);
    }
    ::close(outPipe[1]);
    ::close(inPipe[0]);
    ::close(execPipe[1]);
    // Waits for the exec: success closes the child's write end and gives 0 bytes, failure delivers
    // its errno. The parent's own write end must be closed first, or this read would not return
    // after a successful exec.
    int execErrno = 0;
    ssize_t got;
    do got = ::read(execPipe[0], &execErrno, sizeof execErrno);
    while (got < 0 && errno == EINTR);
    ::close(execPipe[0]);
    pid_ = pid;
    out_ = outPipe[0];
    in_ = inPipe[1];
    exit_ = {};
    if (got == static_cast<ssize_t>(sizeof execErrno)) {
        // Kill needs pid_ and the pipe ends set above; its system calls may change errno, so
        // exec's value is put back for fail.
        Kill();
        errno = execErrno;
        return fail(argv[0].c_str());
    }
    return true;
}

void ChildProcess::Reaped(int status) {
    exit_.reaped = true;
    if (WIFSIGNALED(status)) {
        exit_.signalled = true;
        exit_.code = WTERMSIG(status);
    } else {
        exit_.code = WEXITSTATUS(status);
    }
    pid_ = -1;
}

// Does not read the output, so a child that has filled the pipe cannot end until the caller drains
// it.
bool ChildProcess::WaitForExit(int timeoutMs) {
    const long long deadline = NowMs() + timeoutMs;
    while (!TryReap()) {
        if (NowMs() >= deadline) return false;
        SleepMs(5);
    }
    // False for a child that was never started or whose waitpid failed: pid_ is -1 then, without a
    // status.
    return exit_.reaped;
}

void ChildProcess::CloseFds() {
    CloseFd(in_);
    CloseFd(out_);
}

bool ChildProcess::TryReap() {
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) Reaped(status);
    else if (r < 0 && errno != EINTR) pid_ = -1;  // not our child any more: nothing to reap
    return pid_ <= 0;
}

void ChildProcess::KillAndReap() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    exit_.killedByUs = true;
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r == pid_) Reaped(status);
    else pid_ = -1;
}

void ChildProcess::Stop(StopRequest how, int graceMs) {
    // A child that waits on its input sees the end of it at once.
    CloseFd(in_);
    if (pid_ <= 0) {
        CloseFd(out_);
        return;
    }
    const int sig = how == StopRequest::Commit ? kStopSignal : SIGTERM;
    ::kill(pid_, sig);
    exit_.stopRequested = true;
    exit_.stopSignal = sig;
    // Until the child has ended: what it writes meanwhile is read and
    // dropped, so a write it is in the middle of never holds it up.
    const long long deadline = NowMs() + (graceMs > 0 ? graceMs : 0);
    char sink[16384];
    while (!TryReap()) {
        const long long left = deadline - NowMs();
        if (left <= 0) break;
        const int slice = static_cast<int>(left < 10 ? left : 10);
        if (out_ < 0) {
            SleepMs(slice);
            continue;
        }
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, slice) <= 0) continue;
        const ssize_t n = ::read(out_, sink, sizeof sink);
        // A closed out_ moves the loop to SleepMs; poll would report the ended pipe at once each
        // time and the loop would spin.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) CloseFd(out_);  // its output has ended
    }
    CloseFd(out_);
    KillAndReap();
}

void ChildProcess::Kill() {
    CloseFds();
    KillAndReap();
}

std::string DescribeChildExit(const ChildExit& exit) {
    if (!exit.reaped) return "did not end";
    if (exit.signalled) {
        // After a Discard, an end by signal 15 counts as ours; an end by signal 11 does not,
        // unless SIGKILL was sent too.
        const bool ours = exit.killedByUs || (exit.stopRequested && exit.code == exit.stopSignal);
        return FormatText("ended by signal %d%s", exit.code, ours ? " (stopped by us)" : "");
    }
    if (exit.code != 0) return FormatText("exit status %d", exit.code);
    return "";
}

}  // namespace ostrel::platform
