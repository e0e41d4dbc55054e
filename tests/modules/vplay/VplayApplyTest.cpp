// The play loop: every frame of a raw sequence with its three report lines
// and the pacing; a key press answered No ends the play.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "imaging/Dib.h"
#include "modules/video/vplay/VplayApply.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/me/MeSequences.h"

using namespace ostrel::test;
using namespace ostrel::vplay;

namespace {

// What the hooks were given, one entry per call, so index n - 1 belongs to frame n.
struct Played {
    std::vector<std::string> reports;
    std::vector<std::string> suffixes;
    std::vector<std::string> infos;
};

// The hooks keep a reference to played, which therefore has to outlive them. A key counts as
// pressed while the number of reports equals keyAtFrame: with 2, a poll after the second report
// says yes and a poll after the third says no. The default 0 would match before the first report,
// so it means "no key" just because the player polls after a frame has been reported.
VplayHooks Recording(Played& played, int keyAtFrame = 0) {
    VplayHooks hooks;
    hooks.showReport = [&played](const std::string& report) { played.reports.push_back(report); };
    hooks.display = [&played](bool yuv, const std::string& info, const std::string& suffix) {
        EXPECT_TRUE(yuv);
        played.infos.push_back(info);
        played.suffixes.push_back(suffix);
    };
    hooks.keyPressed = [&played, keyAtFrame] { return static_cast<int>(played.reports.size()) == keyAtFrame; };
    return hooks;
}

}  // namespace

TEST(VplayRun, ThirtyYuvFramesAreShownInOrderAtMostTwentyPerSecond) {
    TempDir dir;
    CDib image;
    const std::string path = WriteMovingYuv(dir, "thirty", 64, 48, 30);
    ASSERT_GT(image.PrepareDibforYUVFile(path), 0);
    Played played;
    ostrel::platform::MessageRecorder messages;
    // The clock starts before the run, and 30 frames at 50 ms each need at least 1500 ms. There is
    // no upper limit, so a slow machine doesn't fail the test.
    const auto start = std::chrono::steady_clock::now();
    const auto run = VplayApply(image, VplaySource::Yuv, Recording(played));
    EXPECT_EQ(run.status, ostrel::RunStatus::Done);
    EXPECT_EQ(run.figures.frames, 30);
    EXPECT_TRUE(run.shownDuringRun) << "the frames are on screen already";
    // The run hands back no report of its own, because a caller that showed it would repeat or
    // overwrite lines already delivered through showReport.
    EXPECT_FALSE(run.report) << "each frame's lines went to the box as it played";
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1500));
    ASSERT_EQ(played.reports.size(), 30u);
    for (int n = 1; n <= 30; ++n) {
        // The report gives the two sizes in the opposite order from the arguments of
        // WriteMovingYuv: 64, 48 becomes 48x64.
        EXPECT_EQ(played.reports[n - 1], "  Frame dimensions\t : 48x64\r\n  Sequence length\t : 30 frames\r\n"
                                         "  Frame number     \t : " + std::to_string(n) + "\r\n");
        EXPECT_EQ(played.suffixes[n - 1], std::to_string(n));
        EXPECT_EQ(played.infos[n - 1], "\r\n\r\nFrame number\t\t: " + std::to_string(n) + "\r\n");
    }
    EXPECT_TRUE(messages.Empty());
}

TEST(VplayRun, KeyAnsweredNoEndsAfterThatFrameYesGoesOn) {
    TempDir dir;
    CDib image;
    ASSERT_GT(image.PrepareDibforYUVFile(WriteMovingYuv(dir, "keys", 32, 32, 6)), 0);
    // Both answers play the same image object, so the second round also shows that a play broken
    // off at frame 2 doesn't stop the next one from starting at frame 1.
    for (auto answer : {ostrel::platform::Answer::No, ostrel::platform::Answer::Yes}) {
        Played played;
        ostrel::platform::MessageRecorder messages;
        messages.QueueAnswer(answer);
        // The key is seen after frame 2. No leaves 2 reports; Yes carries on to 6, and as the
        // count has moved past 2 the question isn't asked again.
        PlayYuvSequence(image, Recording(played, 2));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Video player interrupted by User\nContinue playing this video?"});
        EXPECT_EQ(played.reports.size(), answer == ostrel::platform::Answer::No ? 2u : 6u);
    }
}

TEST(VplayRun, UnreadableHeaderPlaysNothing) {
    TempDir dir;
    CDib image;
    // The path is set by hand to a file that was never written, so the failure comes from the play
    // itself and not from preparing the image.
    image.path = dir.File("none.yuv");
    Played played;
    ostrel::platform::MessageRecorder messages;
    EXPECT_EQ(PlayYuvSequence(image, Recording(played)), 0);
    EXPECT_TRUE(played.reports.empty());
    EXPECT_EQ(messages.Count(), 1u);
}

// A picture that cannot be read (the file ends before the pictures its
// header declares) ends the play there with the reader's one message: it
// is not shown as the picture before it, nor said again for every picture
// after it.
TEST(VplayRun, APictureThatCannotBeReadEndsThePlay) {
    TempDir dir;
    CDib image;
    const std::string path = WriteMovingYuv(dir, "cut", 32, 32, 6);
    ASSERT_GT(image.PrepareDibforYUVFile(path), 0);
    // The image was prepared while the file still held six pictures. One picture is 32 * 32 * 3 /
    // 2 = 1536 bytes, so the file is cut to 3 * 1536 + 100 = 4708 bytes and picture 4 has 100 of
    // its bytes.
    std::filesystem::resize_file(path, 3 * 32 * 32 * 3 / 2 + 100);  // three pictures and a piece
    Played played;
    ostrel::platform::MessageRecorder messages;
    // The return value counts the pictures shown, so the broken fourth isn't included.
    EXPECT_EQ(PlayYuvSequence(image, Recording(played)), 3);
    EXPECT_EQ(played.suffixes, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(played.reports.size(), 3u);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Cannot read picture 4: file " + path + " ends before the picture does"});
}
