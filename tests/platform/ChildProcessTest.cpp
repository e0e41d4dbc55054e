// The child-process primitive: one pipe for both output streams, the exit
// status kept, a program that cannot run reported, a stop that kills and reaps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/ChildProcess.h"

using ostrel::platform::ChildProcess;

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
    const auto t0 = std::chrono::steady_clock::now();
    sleeper.Stop(200);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_FALSE(sleeper.Running());
    EXPECT_TRUE(sleeper.Exit().killedByUs);
    EXPECT_EQ(sleeper.OutputFd(), -1);
    sleeper.Stop();  // twice is harmless
}

}  // namespace
