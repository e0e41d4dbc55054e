// The module's Apply without a window over raw sequences: the report's
// table, titles and names, loops, Show Again, the key question and long
// sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "imaging/Dib.h"
#include "modules/video/me/MeApply.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/me/MeSequences.h"

using namespace ostrel::test;
using ostrel::platform::Answer;
using ostrel::platform::MessageRecorder;

namespace {

// Advancing by one character counts overlapping matches too. The part searched for below, a CR LF
// pair, cannot overlap itself, so the count is the number of line ends. With an empty part the
// function would return the text's length plus one.
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Each test gets a fresh fixture, but within one test the session, the result pictures and the
// logs carry over from one Run to the next. The Show Again check depends on the session doing so.
// Tests that count displays for a later run clear titles_ first.
class MeApplyTest : public ::testing::Test {
protected:
    // Opens the sequence into the start picture as the document does.
    void Open(const std::string& path) { ASSERT_GT(start_.PrepareDibforYUVFile(path), 0); }

    // Runs MeApply once with hooks that log into the fixture and returns Done() of the outcome.
    // The source reads through start_, so Open must come first. Without a key function,
    // hooks.keyPressed stays empty. The logs are appended to and never cleared here.
    bool Run(const MeSettings& settings, std::function<bool()> key = nullptr) {
        MeYuvSource source(start_);
        MeHooks hooks;
        hooks.showReport = [&](const std::string& report) { shownReports_.push_back(report); };
        hooks.display = [&](const std::string& a, const std::string& b, const std::string& c) {
            // Titles and names are copied inside the hook because the same three pictures serve
            // every frame. After the run they hold only the last frame shown.
            titles_.push_back({results_[0].title, results_[1].title, results_[2].title});
            names_.push_back({results_[0].name, results_[1].name, results_[2].name});
            infos_.push_back({a, b, c});
        };
        hooks.keyPressed = std::move(key);
        CDib* results[3] = {&results_[0], &results_[1], &results_[2]};
        last_ = MeApply(&session_, settings, start_, results, source, hooks);
        // A run without a report leaves the earlier text in place. Tests that look at Report()
        // after a replay therefore see the report of the last run that made one.
        if (last_.report) report_ = *last_.report;  // as the dialog's box keeps it
        return last_.Done();
    }
    const std::string& Report() const { return report_; }

    TempDir dir_;
    CDib start_;
    CDib results_[3];
    MeSession session_;
    ostrel::ModuleRun<MeFigures> last_;
    std::string report_;
    std::vector<std::string> shownReports_;
    std::vector<std::array<std::string, 3>> titles_, names_, infos_;
};

}  // namespace

TEST_F(MeApplyTest, LoopsGiveOneRowPerFrameInTheFirstPassAndReplayTheRest) {
    Open(WriteMovingYuv(dir_, "moving", 176, 144, 6));
    MessageRecorder messages;
    MeSettings s;  // full search, 8x8, 15, loops 3
    ASSERT_TRUE(Run(s));
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    const std::string& report = Report();
    EXPECT_EQ(report.find(kMeTableHeader), 0u);
    EXPECT_EQ(report.find("Maximum displacement"), std::string::npos);
    // Six frames make five pairs, so the text has the two line ends of the table head plus one for
    // each of the five rows. Rows written again in the second or third pass would raise the count
    // above 7.
    EXPECT_EQ(Count(report, "\r\n"), 2 + 5);
    // Rows carry the number of the later frame of each pair, so they run from 2 to 6 and frame 1
    // has none.
    for (int k = 2; k <= 6; ++k) EXPECT_NE(report.find("(0" + std::to_string(k) + ")   "), std::string::npos) << k;
    EXPECT_EQ(shownReports_.size(), 5u);
    EXPECT_EQ(session_.StoredCount(), 5);
    EXPECT_EQ(last_.figures.framesEstimated, 5);
    EXPECT_TRUE(last_.shownDuringRun);  // the dialog does not show the windows again
    EXPECT_EQ(last_.Result(3).title, "MC FRAME DIFF. (moving6): BF_8x8_15");
    // With five displays a pass, frame k of pass p (both from the start, p from 0) sits at index 5
    // * p + k - 2. Index 4 is frame 6 of the first pass and index 5 is frame 2 of the second.
    ASSERT_EQ(titles_.size(), 15u);  // five frames, three passes
    EXPECT_EQ(titles_[0][0], "MOT.COMP. (moving2): BF_8x8_15");
    EXPECT_EQ(titles_[0][1], "FRAME DIFF. (moving2): BF_8x8_15");
    EXPECT_EQ(titles_[4][2], "MC FRAME DIFF. (moving6): BF_8x8_15");
    EXPECT_EQ(titles_[5][0], "MOT.COMP. (moving2): BF_8x8_15");  // the second pass starts again
    EXPECT_EQ(names_[0][0], "ME_moving_BF_8x8_15_MC");
    EXPECT_EQ(names_[0][1], "ME_moving_BF_8x8_15_FD");
    EXPECT_EQ(names_[0][2], "ME_moving_BF_8x8_15_MCFD");
    EXPECT_EQ(infos_[0][0], kMeInfoPrediction);
    EXPECT_EQ(infos_[0][2], kMeInfoMcDifference);
    // Frame k shows the picture moved by (-2, -1): its blocks are found at (+2, +1).
    const VF* field = session_.StoredField(0);
    // Stored fields count from 0, so field 0 belongs to frame 2. The pointer is checked with
    // ASSERT because the next lines read through it.
    ASSERT_NE(field, nullptr);
    // Picks the block in row 5, column 10. With 8x8 blocks a 176x144 picture has 22 columns, so k
    // is 120 and the block starts at pixel (80, 40), well away from the borders, where part of a
    // match could lie outside the picture.
    const int k = 5 * field->ncol + 10;
    EXPECT_EQ(static_cast<const int8_t*>(field->horizontal)[k], 2);
    EXPECT_EQ(static_cast<const int8_t*>(field->vertical)[k], 1);
    EXPECT_EQ(results_[0].GetWidth(), 176);
    EXPECT_EQ(results_[2].GetHeight(), 144);

    // Show Again replays the stored fields: no rows, three passes again.
    const std::string before = Report();
    s.showAgain = 1;
    // Cleared so that the counts below belong to the replay alone; the session is left as it is
    // because its stored fields are what gets replayed.
    titles_.clear();
    shownReports_.clear();
    ASSERT_TRUE(Run(s));
    EXPECT_EQ(titles_.size(), 15u);
    EXPECT_TRUE(shownReports_.empty());
    EXPECT_FALSE(last_.report.has_value());  // the box keeps the estimating run's report
    EXPECT_EQ(Report(), before);
    EXPECT_EQ(session_.StoredCount(), 5);
}

// Checks the setting text and the start of the report together. The text is an H_ prefix for more
// than one level, the search method, the block size, and then the maximum displacement for methods
// 0 and 1 or the number of steps for method 2.
TEST_F(MeApplyTest, SettingTextsAndReportHeads) {
    struct Case {
        int method, levels, maxDisplacement, steps, block;
        const char* setting;
        const char* reportStart;  // what the report begins with
    };
    // For several levels maxDisplacement is the sum over the levels: 7 + 3 = 10 and 7 + 3 + 1 =
    // 11. A search of n steps reaches 2^n - 1, so four steps give 8 + 4 + 2 + 1 = 15. In the last
    // case steps 4, 3 and 2 reach 15 + 7 + 3 = 25, which is the displacement reported, not the 11
    // in the settings.
    const Case cases[] = {
        {0, 1, 15, 4, 8, "BF_8x8_15", "Frame          Variances"},
        {1, 1, 7, 4, 4, "OT_4x4_7", "Frame          Variances"},
        {0, 2, 10, 3, 8, "H_BF_8x8_10", "Hierarchical Motion Estimation Parameters \r\n\r\nResolution Level\t (1)\t (2)\r\n"
                                        "  Blocksize\t16x16\t8x8\r\n  Smoothing\t5x5\t3x3\r\n  Window\t\t64x64\t16x16\r\n"
                                        "  Subsample\t  4\t  1\r\n  Max. Displ.\t  7\t  3\r\n\r\nESTIMATION RESULTS:\r\n"
                                        "Frame          Variances"},
        {2, 1, 15, 4, 16, "NS_16x16_4", "Maximum displacement\t: 15\r\n\r\nFrame          Variances"},
        {2, 3, 11, 4, 8, "H_NS_8x8_4", "Hierarchical Motion Estimation Parameters \r\n\r\nRes. Level     (1)\t   (2)\t   (3)\r\n"
                                       "  Blocksize    32x32\t   16x16\t   8x8\r\n  Smoothing     7x7\t    5x5\t    3x3\r\n"
                                       "  Window     64x64\t  32x32\t   16x16\r\n  Subsample      4\t     4\t   2\r\n"
                                       "  #Steps          4\t    3\t   2\r\n\r\nESTIMATION RESULTS:\r\n"
                                       "Maximum displacement\t: 25\r\n\r\n"},
    };
    Open(WriteMovingYuv(dir_, "seq", 176, 144, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        MeSettings s;
        s.searchMethod = c.method;
        s.levels = c.levels;
        s.maxDisplacement = c.maxDisplacement;
        s.steps = c.steps;
        s.blockSize = c.block;
        // Two frames and one loop give exactly one display, which the size check on titles_ relies
        // on.
        s.loops = 1;
        EXPECT_EQ(MeSettingText(s), c.setting);
        titles_.clear();
        MessageRecorder messages;
        ASSERT_TRUE(Run(s));
        EXPECT_TRUE(messages.Empty()) << messages.Last();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The rows after the prefix hold measured values and are not compared.
        EXPECT_EQ(Report().rfind(c.reportStart, 0), 0u) << Report();
        ASSERT_EQ(titles_.size(), 1u);
        EXPECT_EQ(titles_[0][0], std::string("MOT.COMP. (seq2): ") + c.setting);
    }
}

TEST_F(MeApplyTest, AKeyAnsweredNoEndsThePass) {
    Open(WriteMovingYuv(dir_, "keys", 32, 32, 5));
    MessageRecorder messages;
    // The answer is queued before the run because the question is asked from inside MeApply.
    messages.QueueAnswer(Answer::No);
    int polls = 0;
    MeSettings s;
    s.blockSize = 8;
    s.maxDisplacement = 3;
    // The counter makes only the first poll report a key. Frame 2 is already estimated by then, so
    // its field and row remain.
    ASSERT_TRUE(Run(s, [&] { return ++polls == 1; }));  // one key, at the first poll
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last(), "Motion estimation interrupted by User\nContinue with rest of sequence?");
    EXPECT_EQ(messages.Requests()[0].buttons, ostrel::platform::Buttons::YesNo);
    EXPECT_EQ(session_.StoredCount(), 1);
    EXPECT_EQ(Count(Report(), "\r\n"), 2 + 1);
    // No ends the estimating pass but not the run: the other two of the three default loops replay
    // the single stored field, giving 1 + 2 displays.
    EXPECT_EQ(titles_.size(), 3u);  // one frame, then two replaying passes of one frame
}

TEST_F(MeApplyTest, FrameByFrameAsksBeforeEveryFrameInOnePass) {
    Open(WriteMovingYuv(dir_, "fbf", 32, 32, 3));
    MessageRecorder messages;
    MeSettings s;
    s.frameByFrame = 1;
    s.maxDisplacement = 3;
    // The loop count keeps its default of 3, yet two displays are expected for three frames: frame
    // by frame holds the run to one pass. The message texts are compared as a whole list, so an
    // extra prompt would fail too.
    ASSERT_TRUE(Run(s));
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Click OK to process frame 2", "Click OK to process frame 3"}));
    EXPECT_EQ(titles_.size(), 2u);
}

TEST_F(MeApplyTest, LongSequencesKeepEveryFieldAfterOneMessage) {
    // 1002 frames make 1001 pairs, just above the 1000 named in the message. Frames of 16x16 hold
    // only four 8x8 blocks, which keeps so many searches short.
    Open(WriteMovingYuv(dir_, "long", 16, 16, 1002));
    MessageRecorder messages;
    MeSettings s;
    s.maxDisplacement = 3;
    s.loops = 2;
    ASSERT_TRUE(Run(s));
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Maximum of frames supported is 1000\nPlease truncated length of your sequence"}));
    // The message does not cut the run: all 1001 fields are stored, and two loops display each of
    // them, 2002 in all. The single text above also shows that the replay pass does not repeat the
    // message.
    EXPECT_EQ(session_.StoredCount(), 1001);
    EXPECT_EQ(titles_.size(), 2002u);
    EXPECT_NE(Report().find("(1002)"), std::string::npos);
}

TEST_F(MeApplyTest, InvalidSettingsEndTheRunAfterTheirMessage) {
    Open(WriteMovingYuv(dir_, "bad", 32, 32, 2));
    MeSettings s;
    // Methods 0 to 2 are the ones used in the setting cases, so 3 is the first value past them.
    s.searchMethod = 3;
    MessageRecorder messages;
    EXPECT_FALSE(Run(s));
    EXPECT_EQ(messages.Last(), "OnMeApply - Error: Incorrect value of newSettings.SearchMethod");
    // The method is made valid again so that the second run gets as far as the check of the
    // levels.
    s.searchMethod = 0;
    s.levels = 4;
    EXPECT_FALSE(Run(s));
    EXPECT_EQ(messages.Last(), "Must use 2 or 3 levels!");
    // Neither run displayed anything, so both were refused before their first frame.
    EXPECT_TRUE(titles_.empty());
}

// A frame that cannot be read (the file ends before the frames its header
// declares) ends the pass there after the reader's one message; the later
// loops do not read it again and say it again.
TEST_F(MeApplyTest, AFrameThatCannotBeReadEndsTheRunAfterOneMessage) {
    const std::string path = WriteMovingYuv(dir_, "cut", 32, 32, 6);
    Open(path);
    // Cut after opening, so the start picture was prepared from the whole file. A 32x32 frame
    // takes 32 * 32 * 3 / 2 = 1536 bytes; the file keeps 3 * 1536 + 100 = 4708, and frame 4 would
    // need 6144.
    std::filesystem::resize_file(path, 3 * 32 * 32 * 3 / 2 + 100);  // three frames and a piece
    MessageRecorder messages;
    MeSettings s;  // loops 3
    s.blockSize = 8;
    // An unreadable frame still counts as a finished run: Done() holds and the figures cover the
    // frames estimated before it.
    ASSERT_TRUE(Run(s));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Cannot read picture 4: file " + path + " ends before the picture does"});
    EXPECT_EQ(last_.figures.framesEstimated, 2);
    // Unlike a key answered No, a failed read also drops the replaying loops, so three loops still
    // give two displays.
    EXPECT_EQ(titles_.size(), 2u);  // frames 2 and 3, in the first pass only
}
