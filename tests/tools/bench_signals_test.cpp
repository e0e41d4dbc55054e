// The benchmark drivers stopped by a signal while their child runs: the
// scratch folder goes, the child goes, and the driver ends by the signal.
// The child is a stand-in for the standard tool the driver runs first (found
// on PATH before the real one): it says its pid on a pipe and waits, so the
// signal is sent when the child is known to run, and nothing real is coded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using ostrel::test::FolderEntries;
using ostrel::test::TempDir;
using ostrel::test::WriteText;

namespace {

constexpr int kPidFd = 3;  // the pipe the stand-in writes its pid to

class BenchSignals : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(bin_.c_str(), 0700), 0);
        for (const char* tool : {"ffmpeg", "cjpeg"}) {
            const std::string path = bin_ + "/" + tool;
            WriteText(path, "#!/bin/sh\necho $$ >&3\nexec sleep 1000\n");
            ASSERT_EQ(chmod(path.c_str(), 0755), 0);
        }
    }

    // Starts `args` in the test's folder with the stand-ins first on PATH,
    // TMPDIR the test's own and the pid pipe on descriptor 3; returns the
    // stand-in's pid once it runs (0 when the driver ended before).
    pid_t Start(const std::vector<std::string>& args, pid_t* driver) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return 0;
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
        // children) is gone without one.
        std::string text;
        char c;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n') text += c;
        close(pipeFds[0]);
        return text.empty() ? 0 : static_cast<pid_t>(std::atol(text.c_str()));
    }

    TempDir dir_;
    const std::string tmp_ = dir_.File("tmp"), bin_ = dir_.File("bin");
};

TEST_F(BenchSignals, ScratchFolderAndChildGoWithTheDriver) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int signal;
    };
    const std::vector<Case> cases = {
#ifdef OSTREL_H264DEC_BENCH
        {"h264dec", {OSTREL_H264DEC_BENCH, "3"}, SIGTERM},
        {"h264dec", {OSTREL_H264DEC_BENCH, "3"}, SIGINT},
        {"h264dec", {OSTREL_H264DEC_BENCH, "3"}, SIGHUP},
#endif
        {"mpegenc", {OSTREL_MPEGENC_BENCH, "1"}, SIGTERM},
        {"mpegenc", {OSTREL_MPEGENC_BENCH, "1"}, SIGQUIT},
        {"mpegdec", {OSTREL_MPEGDEC_BENCH, "1"}, SIGTERM},
        {"mpegdec", {OSTREL_MPEGDEC_BENCH, "1"}, SIGPIPE},
        {"mpegdec", {OSTREL_MPEGDEC_BENCH, "1"}, SIGUSR2},
        // Makes its pictures with itself and our encoder; cjpeg comes next.
        {"jpeg_process", {OSTREL_JPEG_PROCESS_BENCH, "1"}, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + strsignal(c.signal));
        pid_t driver = -1;
        const pid_t child = Start(c.args, &driver);
        ASSERT_GT(driver, 0);
        if (child <= 0) {
            waitpid(driver, nullptr, 0);
            FAIL() << "the stand-in never ran: " << ostrel::test::ReadText(dir_.File("out.txt"));
        }
        // The driver's scratch folder is there while its child runs.
        const std::string folder = std::string("ostrel_") + c.name + "_bench_" + std::to_string(driver);
        EXPECT_EQ(FolderEntries(tmp_), std::vector<std::string>{folder});
        ASSERT_EQ(kill(driver, c.signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(driver, &status, 0), driver);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        EXPECT_TRUE(FolderEntries(tmp_).empty());
        // The driver reaped its child before it ended.
        const bool childLeft = kill(child, 0) == 0 || errno != ESRCH;
        EXPECT_FALSE(childLeft) << "the child " << child << " outlived the driver";
        if (childLeft) kill(child, SIGKILL);
    }
}

}  // namespace
