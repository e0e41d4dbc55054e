#include "platform/ChildProcess.h"

#include <fcntl.h>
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
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}
}  // namespace

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = FormatText("%s: %s", what, SystemReason(errno).c_str());
        return false;
    };
    if (argv.empty()) {
        if (error) *error = "no program";
        return false;
    }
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
        ::execve(args[0], args.data(), environ);
        const int e = errno;
        [[maybe_unused]] ssize_t n = ::write(execPipe[1], &e, sizeof e);
        _exit(127);
    }
    ::close(outPipe[1]);
    ::close(inPipe[0]);
    ::close(execPipe[1]);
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
        Stop(0);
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

bool ChildProcess::WaitForExit(int timeoutMs) {
    if (pid_ <= 0) return exit_.reaped;
    for (int waited = 0;; waited += 5) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            Reaped(status);
            return true;
        }
        if (r < 0 && errno != EINTR) {  // not our child any more: nothing to reap
            pid_ = -1;
            return false;
        }
        if (waited >= timeoutMs) return false;
        SleepMs(5);
    }
}

void ChildProcess::CloseFds() {
    CloseFd(in_);
    CloseFd(out_);
}

void ChildProcess::Stop(int graceMs) {
    CloseFds();
    if (pid_ <= 0) return;
    if (WaitForExit(graceMs)) return;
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

std::string DescribeChildExit(const ChildExit& exit) {
    if (!exit.reaped) return "did not end";
    if (exit.signalled)
        return FormatText("ended by signal %d%s", exit.code, exit.killedByUs ? " (stopped by us)" : "");
    if (exit.code != 0) return FormatText("exit status %d", exit.code);
    return "";
}

}  // namespace ostrel::platform
