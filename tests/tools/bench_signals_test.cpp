// The benchmark drivers stopped by a signal while their child runs: the
// scratch folder goes, the child goes, and the driver ends by the signal.
// The child is a stand-in for the standard tool the driver runs first (found
// on PATH before the real one): it says its pid on a pipe and waits, so the
// signal is sent when the child is known to run, and nothing real is coded.
// Drivers whose child is Debian's python3 (by its full path, so no
// stand-in) get the signal as soon as their scratch folder is made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using ostrel::test::FolderEntries;
using ostrel::test::TempDir;
using ostrel::test::WriteText;

namespace {

constexpr int kPidFd = 3;  // the pipe the stand-in writes its pid to
// How long a driver may take to start its first child or make its folder
// (the longest makes its pictures first), on a loaded machine.
constexpr int kStartBoundMs = 120000;

class BenchSignals : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(bin_.c_str(), 0700), 0);
        for (const char* tool : {"ffmpeg", "cjpeg", "convert"}) {
            const std::string path = bin_ + "/" + tool;
            WriteText(path, "#!/bin/sh\necho $$ >&3\nexec sleep 1000\n");
            ASSERT_EQ(chmod(path.c_str(), 0755), 0);
        }
    }

    // Starts `args` in the test's folder with the stand-ins first on PATH,
    // TMPDIR the test's own and the pid pipe on descriptor 3. Waits, within
    // a bound, until the stand-in runs (its pid in *child) or, with
    // `standIn` false, until something is made in TMPDIR (*child 0). False,
    // with *driver set, when the driver ended first or the bound passed.
    bool Start(const std::vector<std::string>& args, bool standIn, pid_t* driver, pid_t* child) {
        *driver = -1;
        *child = 0;
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0) return false;
        int pipeFds[2];
        if (inotify_add_watch(watch, tmp_.c_str(), IN_CREATE) < 0 || pipe(pipeFds) != 0) {
            close(watch);
            return false;
        }
        const std::string path = bin_ + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        *driver = fork();
        if (*driver == 0) {
            const int in = open("/dev/null", O_RDONLY), out = open(dir_.File("out.txt").c_str(), O_WRONLY | O_CREAT, 0644);
            if (in < 0 || out < 0 || chdir(dir_.Path().c_str()) != 0 || dup2(pipeFds[1], kPidFd) != kPidFd) _exit(125);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            setenv("TMPDIR", tmp_.c_str(), 1);
            setenv("PATH", path.c_str(), 1);
            const rlimit noCore{0, 0};  // SIGQUIT would leave a core file
            setrlimit(RLIMIT_CORE, &noCore);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipeFds[1]);
        // The pid, or end of file when every writer (the driver and its
        // children) is gone without one; or the first thing made in TMPDIR.
        std::string text;
        bool made = false;
        for (bool waiting = true; waiting;) {
            pollfd fds[2] = {{pipeFds[0], POLLIN, 0}, {watch, POLLIN, 0}};
            if (poll(fds, standIn ? 1 : 2, kStartBoundMs) <= 0) break;
            if (!standIn && (fds[1].revents & POLLIN)) {
                made = true;
                break;
            }
            char c;
            if (read(pipeFds[0], &c, 1) != 1) break;
            if (c == '\n') waiting = false;
            else text += c;
        }
        close(pipeFds[0]);
        close(watch);
        if (!standIn) return made;
        *child = text.empty() ? 0 : static_cast<pid_t>(std::atol(text.c_str()));
        return *child > 0;
    }

    TempDir dir_;
    const std::string tmp_ = dir_.File("tmp"), bin_ = dir_.File("bin");
};

TEST_F(BenchSignals, ScratchFolderAndChildGoWithTheDriver) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int signal;
        bool standIn = true;  // the first child is found on PATH
    };
    const std::vector<Case> cases = {
#ifdef OSTREL_H264DEC_BENCH
        {"h264dec", {OSTREL_H264DEC_BENCH, "3"}, SIGTERM},
        {"h264dec", {OSTREL_H264DEC_BENCH, "3"}, SIGINT},
        {"h264dec", {OSTREL_H264DEC_BENCH, "3"}, SIGHUP},
#endif
#ifdef OSTREL_H264_ANALYSER_BENCH
        {"h264_analyser", {OSTREL_H264_ANALYSER_BENCH, "3"}, SIGTERM},
#endif
        {"mpegenc", {OSTREL_MPEGENC_BENCH, "1"}, SIGTERM},
        {"mpegenc", {OSTREL_MPEGENC_BENCH, "1"}, SIGQUIT},
        {"mpegdec", {OSTREL_MPEGDEC_BENCH, "1"}, SIGTERM},
        {"mpegdec", {OSTREL_MPEGDEC_BENCH, "1"}, SIGPIPE},
        {"mpegdec", {OSTREL_MPEGDEC_BENCH, "1"}, SIGUSR2},
        // Makes its pictures with itself and our encoder; cjpeg comes next.
        {"jpeg_process", {OSTREL_JPEG_PROCESS_BENCH, "1"}, SIGTERM},
        {"resize", {OSTREL_RESIZE_BENCH}, SIGHUP},
        {"watershed", {OSTREL_WATERSHED_BENCH}, SIGTERM, false},
        {"vq", {OSTREL_VQ_BENCH}, SIGINT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + strsignal(c.signal));
        pid_t driver = -1, child = 0;
        const bool started = Start(c.args, c.standIn, &driver, &child);
        ASSERT_GT(driver, 0);
        if (!started) {
            kill(driver, SIGKILL);
            waitpid(driver, nullptr, 0);
            FAIL() << (c.standIn ? "the stand-in never ran: " : "the driver made nothing in its temporary folder: ")
                   << ostrel::test::ReadText(dir_.File("out.txt"));
        }
        // The driver's scratch folder is there while its child runs.
        const std::string folder = std::string("ostrel_") + c.name + "_bench_" + std::to_string(driver);
        EXPECT_EQ(FolderEntries(tmp_), std::vector<std::string>{folder});
        ASSERT_EQ(kill(driver, c.signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(driver, &status, 0), driver);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        EXPECT_TRUE(FolderEntries(tmp_).empty());
        for (const std::string& left : FolderEntries(tmp_)) std::filesystem::remove_all(tmp_ + "/" + left);
        if (child <= 0) continue;
        // The driver reaped its child before it ended.
        const bool childLeft = kill(child, 0) == 0 || errno != ESRCH;
        EXPECT_FALSE(childLeft) << "the child " << child << " outlived the driver";
        if (childLeft) kill(child, SIGKILL);
    }
}

}  // namespace
