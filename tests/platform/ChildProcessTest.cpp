// The child-process primitive: one pipe for both output streams, the exit
// status kept, a program that cannot run reported, a stop that asks with the
// signal of its kind (the stop signal to keep the work, SIGTERM to discard
// it), waits for the child's own end, kills only after the grace and always
// reaps.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ChildProcess.h"
#include "tests/support/TestSupport.h"

using ostrel::platform::ChildProcess;
using ostrel::platform::kStopSignal;
using ostrel::platform::StopRequest;

namespace {

std::string ReadAll(int fd) {
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    return out;
}

TEST(ChildProcess, BothStreamsOnOnePipeAndTheExitStatus) {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "echo out; echo err 1>&2; [ -p /dev/stdin ] && echo stdin-pipe; exit 3"}, &error)) << error;
    EXPECT_EQ(ReadAll(child.OutputFd()), "out\nerr\nstdin-pipe\n");
    ASSERT_TRUE(child.WaitForExit(5000));
    EXPECT_FALSE(child.Exit().Success());
    EXPECT_FALSE(child.Exit().signalled);
    EXPECT_EQ(child.Exit().code, 3);
    EXPECT_EQ(ostrel::platform::DescribeChildExit(child.Exit()), "exit status 3");
}

TEST(ChildProcess, SignalsMissingProgramsAndStops) {
    ChildProcess killed;
    ASSERT_TRUE(killed.Start({"/bin/sh", "-c", "kill -9 $$"}, nullptr));
    ASSERT_TRUE(killed.WaitForExit(5000));
    EXPECT_TRUE(killed.Exit().signalled);
    EXPECT_EQ(killed.Exit().code, 9);

    ChildProcess missing;
    std::string error;
    EXPECT_FALSE(missing.Start({"/no/such/program"}, &error));
    EXPECT_NE(error.find("/no/such/program"), std::string::npos);
    EXPECT_FALSE(missing.Running());

    for (const auto& [how, sig] : {std::pair{StopRequest::Commit, kStopSignal}, std::pair{StopRequest::Discard, SIGTERM}}) {
        SCOPED_TRACE(sig);
        ChildProcess sleeper;
        ASSERT_TRUE(sleeper.Start({"/bin/sleep", "100"}, nullptr));
        sleeper.Stop(how);
        EXPECT_FALSE(sleeper.Running());
        EXPECT_TRUE(sleeper.Exit().signalled);
        EXPECT_EQ(sleeper.Exit().code, sig);  // ended by the stop, not killed
        EXPECT_FALSE(sleeper.Exit().killedByUs);
        EXPECT_EQ(ostrel::platform::DescribeChildExit(sleeper.Exit()),
                  "ended by signal " + std::to_string(sig) + " (stopped by us)");
        EXPECT_EQ(sleeper.OutputFd(), -1);
        sleeper.Stop(how);  // twice is harmless
    }
}

// A child that takes the stop's signal to finish its work (here: a long
// write to the pipe nobody reads any more, a pause, then the mark of what
// it was asked) ends on its own; one that ignores it is killed when the
// grace is over.
TEST(ChildProcess, AStopWaitsForTheChildsOwnEndUpToTheGrace) {
    ostrel::test::TempDir dir;
    for (const auto& [how, asked] :
         {std::pair{StopRequest::Commit, "committed"}, std::pair{StopRequest::Discard, "discarded"}}) {
        SCOPED_TRACE(asked);
        ChildProcess obeying;
        ASSERT_TRUE(obeying.Start({"/bin/sh", "-c",
                                   "end() { head -c 300000 /dev/zero; sleep 0.5; : > \"$0/$1\"; exit 1; }; "
                                   "trap 'end committed' USR1; trap 'end discarded' TERM; echo ready; "
                                   "while :; do sleep 0.05; done",
                                   dir.Path()},
                                  nullptr));
        char ready[6] = {};
        ASSERT_EQ(read(obeying.OutputFd(), ready, sizeof ready), 6);  // the traps are set
        obeying.Stop(how);
        EXPECT_EQ(ostrel::test::FolderEntries(dir.Path()), std::vector<std::string>{asked});
        EXPECT_FALSE(obeying.Exit().signalled);
        EXPECT_EQ(obeying.Exit().code, 1);
        EXPECT_FALSE(obeying.Exit().killedByUs);
        std::filesystem::remove(dir.File(asked));
    }

    char ready[6] = {};
    ChildProcess ignoring;
    ASSERT_TRUE(ignoring.Start({"/bin/sh", "-c", "trap '' USR1; echo ready; exec sleep 100"}, nullptr));
    ASSERT_EQ(read(ignoring.OutputFd(), ready, sizeof ready), 6);
    ignoring.Stop(StopRequest::Commit, 100);
    EXPECT_TRUE(ignoring.Exit().killedByUs);
    EXPECT_TRUE(ignoring.Exit().signalled);
    EXPECT_EQ(ignoring.Exit().code, SIGKILL);
}

// Either stop reaches the child whatever the parent does with its signal:
// an ignored or blocked disposition would otherwise pass through exec.
TEST(ChildProcess, TheStopSignalsReachAChildOfAParentThatIgnoresOrBlocksThem) {
    for (const auto& [how, sig] : {std::pair{StopRequest::Commit, kStopSignal}, std::pair{StopRequest::Discard, SIGTERM}}) {
        SCOPED_TRACE(sig);
        struct sigaction old {};
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(sigaction(sig, &ignore, &old), 0);
        sigset_t stop, previous;
        sigemptyset(&stop);
        sigaddset(&stop, sig);
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stop, &previous), 0);
        ChildProcess child;
        const bool started = child.Start({"/bin/sleep", "100"}, nullptr);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        sigaction(sig, &old, nullptr);
        ASSERT_TRUE(started);
        child.Stop(how, 60000);
        EXPECT_TRUE(child.Exit().signalled);
        EXPECT_EQ(child.Exit().code, sig);
        EXPECT_FALSE(child.Exit().killedByUs);
    }
}

}  // namespace
