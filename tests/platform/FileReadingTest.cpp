// The shared readers: an open or a read interrupted by a signal (strace's
// EINTR) is made again and the file is read whole; a file that is there but
// cannot be opened keeps its reason, apart from one that is not there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/FileReading.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::platform;
using ostrel::test::TempDir;

namespace {

// What the readers make of `path`: the probe's answer, then the bytes
// read through an open of each kind ("-1 ERRNO" where the open failed).
std::string ReadThrough(const std::string& path) {
    std::string said = "probe " + std::to_string(ReadableFileError(path));
    for (const bool plain : {true, false}) {
        const int fd = plain ? OpenForReading(path) : OpenRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            said += " -1 " + std::to_string(errno);
            continue;
        }
        std::string text;
        char buffer[4];
        ssize_t got;
        while ((got = ReadRetrying(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
        if (got < 0) text += " failed " + std::to_string(errno);
        ::close(fd);
        said += " [" + text + "]";
    }
    return said;
}

TEST(FileReading, InterruptedCallsAreMadeAgainAndFailedOpensKeepTheirReason) {
    if (const char* path = ostrel::test::InTracedChild()) {
        std::printf("read: %s\n", ReadThrough(path).c_str());
        return;
    }
    TempDir dir;
    const std::string file = dir.File("in.txt");
    ostrel::test::WriteText(file, "a text of some bytes");
    const std::string whole = "probe 0 [a text of some bytes] [a text of some bytes]";
    EXPECT_EQ(ReadThrough(file), whole);
    const std::string enoent = std::to_string(ENOENT), eisdir = std::to_string(EISDIR);
    EXPECT_EQ(ReadThrough(dir.File("missing")), "probe " + enoent + " -1 " + enoent + " -1 " + enoent);
    EXPECT_EQ(ReadThrough(dir.Path()).rfind("probe " + eisdir + " [", 0), 0u);

    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const struct {
        const char* calls;
        const char* inject;
        std::string said;
    } cases[] = {
        {"openat", "error=EINTR:when=1+2", whole},  // every other open interrupted, the first too
        {"read", "error=EINTR:when=1+2", whole},
        {"openat", "error=EACCES", "probe " + std::to_string(EACCES) + " -1 " + std::to_string(EACCES) + " -1 " +
                                      std::to_string(EACCES)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.calls) + " " + c.inject);
        const auto run = ostrel::test::RunThisTestTraced(file, file, c.calls, c.inject);
        EXPECT_TRUE(run.injected) << run.result.output;
        EXPECT_NE(run.result.output.find("read: " + c.said + "\n"), std::string::npos) << run.result.output;
    }
}

}  // namespace
