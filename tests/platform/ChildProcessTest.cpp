// The child-process primitive: one pipe for both output streams, the exit
// status kept, a program that cannot run reported, a stop that asks with the
// stop signal, waits for the child's own end, kills only after the grace and
// always reaps.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ChildProcess.h"
#include "tests/support/TestSupport.h"

using ostrel::platform::ChildProcess;
using ostrel::platform::kStopSignal;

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

    ChildProcess sleeper;
    ASSERT_TRUE(sleeper.Start({"/bin/sleep", "100"}, nullptr));
    sleeper.Stop();
    EXPECT_FALSE(sleeper.Running());
    EXPECT_TRUE(sleeper.Exit().signalled);
    EXPECT_EQ(sleeper.Exit().code, kStopSignal);  // ended by the stop, not killed
    EXPECT_FALSE(sleeper.Exit().killedByUs);
    EXPECT_EQ(ostrel::platform::DescribeChildExit(sleeper.Exit()),
              "ended by signal " + std::to_string(kStopSignal) + " (stopped by us)");
    EXPECT_EQ(sleeper.OutputFd(), -1);
    sleeper.Stop();  // twice is harmless
}

// A child that takes the stop signal to finish its work (here: a long write
// to the pipe nobody reads any more, a pause, then its mark) ends on its
// own; one that ignores it is killed when the grace is over.
TEST(ChildProcess, AStopWaitsForTheChildsOwnEndUpToTheGrace) {
    ostrel::test::TempDir dir;
    const std::string mark = dir.File("committed");
    ChildProcess obeying;
    ASSERT_TRUE(obeying.Start({"/bin/sh", "-c",
                               "trap 'head -c 300000 /dev/zero; sleep 0.5; : > \"$0\"; exit 1' USR1; echo ready; "
                               "while :; do sleep 0.05; done",
                               mark},
                              nullptr));
    char ready[6] = {};
    ASSERT_EQ(read(obeying.OutputFd(), ready, sizeof ready), 6);  // the trap is set
    obeying.Stop();
    EXPECT_TRUE(std::filesystem::exists(mark));
    EXPECT_FALSE(obeying.Exit().signalled);
    EXPECT_EQ(obeying.Exit().code, 1);
    EXPECT_FALSE(obeying.Exit().killedByUs);

    ChildProcess ignoring;
    ASSERT_TRUE(ignoring.Start({"/bin/sh", "-c", "trap '' USR1; echo ready; exec sleep 100"}, nullptr));
    ASSERT_EQ(read(ignoring.OutputFd(), ready, sizeof ready), 6);
    ignoring.Stop(100);
    EXPECT_TRUE(ignoring.Exit().killedByUs);
    EXPECT_TRUE(ignoring.Exit().signalled);
    EXPECT_EQ(ignoring.Exit().code, SIGKILL);
}

// The stop reaches the child whatever the parent does with the signal: an
// ignored or blocked disposition would otherwise pass through exec.
TEST(ChildProcess, TheStopSignalReachesAChildOfAParentThatIgnoresOrBlocksIt) {
    struct sigaction old {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(kStopSignal, &ignore, &old), 0);
    sigset_t stop, previous;
    sigemptyset(&stop);
    sigaddset(&stop, kStopSignal);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stop, &previous), 0);
    ChildProcess child;
    const bool started = child.Start({"/bin/sleep", "100"}, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    sigaction(kStopSignal, &old, nullptr);
    ASSERT_TRUE(started);
    child.Stop(60000);
    EXPECT_TRUE(child.Exit().signalled);
    EXPECT_EQ(child.Exit().code, kStopSignal);
    EXPECT_FALSE(child.Exit().killedByUs);
}

}  // namespace
