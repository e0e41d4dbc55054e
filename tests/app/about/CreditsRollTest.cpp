/*
 * Checks the order and timing of the credits roll by calling Tick() by hand, without a window or a
 * timer. A roll is built from a table of lines and a loader that gives a bitmap's height for its
 * name; the last character of a line selects its style, and an empty line is a gap. Each tick
 * yields a frame, or nothing once the roll has stopped. Most timing checks collect the ticks at
 * which lines start and compare their distances, so they do not depend on the wait before the
 * first line.
 */
#include "app/about/CreditsRoll.h"

#include <gtest/gtest.h>

#include <map>

#include "app/about/AboutTexts.h"
#include "platform/MessageRecorder.h"

using namespace ostrel::about;

namespace {

// Every bitmap exists with the same height, counting the loads.
struct FixedBitmaps {
    int height = 6;
    std::map<std::string, int> loads;
    // The loader keeps a pointer to this object, so the object has to outlive the roll that uses
    // it. The height is read at each call, so a value set later still counts.
    CreditsRoll::BitmapLoader Loader() {
        return [this](const std::string& name) -> std::optional<int> {
            ++loads[name];
            return height;
        };
    }
};

// The tick (1-based) at which each of the first `count` lines started.
struct Start {
    long tick;
    // A copy including the style code, since the roll's current line changes as it goes on.
    std::string line;
};
// Ends when enough lines have started, the roll stops or the ticks run out, so callers check the
// size before they index the result. Ticks are counted from this call, not from the roll's
// creation. The roll is left on the tick of the last start, which lets a caller go on from there.
std::vector<Start> RunUntilStarts(CreditsRoll& roll, size_t count, long maxTicks = 200000) {
    std::vector<Start> starts;
    for (long tick = 1; tick <= maxTicks && starts.size() < count; ++tick) {
        const std::optional<CreditsFrame> frame = roll.Tick();
        if (!frame) break;
        if (frame->started) starts.push_back({tick, roll.CurrentLine()});
    }
    return starts;
}

}  // namespace

TEST(CreditsRoll, StandardTableFirstLineStartsFifteenTicksAfterTheButton) {
    FixedBitmaps bitmaps;
    CreditsRoll roll(StandardCreditsTable(), bitmaps.Loader());
    // Ticks 1 to 14 are the blank lead-in; the call after the loop is tick 15.
    for (int tick = 1; tick < 15; ++tick) {
        const std::optional<CreditsFrame> frame = roll.Tick();
        ASSERT_TRUE(frame);
        EXPECT_FALSE(frame->started) << "tick " << tick;
        EXPECT_EQ(frame->style, CreditsStyle::Blank);
    }
    const std::optional<CreditsFrame> first = roll.Tick();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->started);
    EXPECT_EQ(roll.CurrentLine(), StandardCreditsTable().front());
    EXPECT_EQ(first->pixels, 1);  // it rises one pixel per tick from the bottom edge
}

TEST(CreditsRoll, StandardTableShape) {
    const std::vector<std::string>& table = StandardCreditsTable();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.back(), "OstrelLogo\b");
    int headings = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string& line = table[i];
        // Empty lines are the gaps of the roll; they carry no code, and back() on them would be
        // undefined.
        if (line.empty()) continue;
        // A line ending in anything else would still roll, timed like plain text, so a forgotten
        // code would otherwise go unnoticed.
        EXPECT_NE(std::string("\b\t\n\r\f").find(line.back()), std::string::npos) << "line " << i;
        if (StyleOfLine(line) == CreditsStyle::Heading) {
            ++headings;
            // Makes sure that a heading is not the last line before the one after it is read.
            ASSERT_LT(i + 1, table.size());
            EXPECT_EQ(table[i + 1], "linebmp\b") << "heading " << line;
        }
    }
    // Without a heading the checks in the loop would pass without having tested anything.
    EXPECT_GT(headings, 0);
}

TEST(CreditsRoll, HeadingIsFollowedSeventeenTicksLaterByItsSeparator) {
    const std::vector<std::string>& table = StandardCreditsTable();
    FixedBitmaps bitmaps;
    CreditsRoll roll(table, bitmaps.Loader());
    const std::vector<Start> starts = RunUntilStarts(roll, table.size());
    ASSERT_EQ(starts.size(), table.size());
    // The last start has no successor to measure against, so the loop ends one short of it.
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        if (StyleOfLine(table[i]) != CreditsStyle::Heading) continue;
        EXPECT_EQ(starts[i + 1].line, "linebmp\b");
        EXPECT_EQ(starts[i + 1].tick - starts[i].tick, 17) << "after " << table[i];
    }
}

TEST(CreditsRoll, EachStyleHoldsTheNextLineForItsInterval) {
    struct Case {
        const char* name;
        std::vector<std::string> table;
        size_t from;  // ticks between the starts of lines `from` and `from + 1`
        long ticks;
    };
    // Bitmaps are 5 pixels high: a bitmap line rises in completely (6 ticks)
    // and is then followed by its height in space.
    const Case cases[] = {
        {"title", {"Title\n", "x\f"}, 0, 21},
        {"heading", {"Heading\t", "x\f"}, 0, 17},
        {"sub-heading", {"Sub\r", "x\f"}, 0, 19},
        {"text (form feed)", {"Text\f", "x\f"}, 0, 15},
        {"text (other code)", {"Text.", "x\f"}, 0, 15},
        {"bitmap", {"bmp\b", "x\f"}, 0, 10},
        {"blank after title", {"Title\n", "", "x\f"}, 1, 21},
        {"blank after bitmap", {"bmp\b", "", "x\f"}, 1, 5},
    };
    for (const Case& c : cases) {
        FixedBitmaps bitmaps;
        bitmaps.height = 5;
        CreditsRoll roll(c.table, bitmaps.Loader());
        // Two starts past `from` are needed to have both ends of the interval: with `from` 1,
        // starts 1 and 2 are compared, so three are collected. A blank line takes the interval of
        // the line before it, 21 ticks after a title but 5 after a bitmap of that height. The
        // bitmap itself gives 10: its sixth and last tick comes 5 after its start, and 5 of space
        // follow.
        const std::vector<Start> starts = RunUntilStarts(roll, c.from + 2);
        ASSERT_EQ(starts.size(), c.from + 2) << c.name;
        EXPECT_EQ(starts[c.from + 1].tick - starts[c.from].tick, c.ticks) << c.name;
    }
}

TEST(CreditsRoll, BitmapLineRisesRowByRowThenIsReleased) {
    FixedBitmaps bitmaps;
    bitmaps.height = 3;
    CreditsRoll roll({"bmp\b", "after\f"}, bitmaps.Loader());
    RunUntilStarts(roll, 1);  // the bitmap line starts; its first row is shown
    EXPECT_TRUE(roll.BitmapInProgress());
    // The start showed 1 pixel row, so three more ticks give 2, 3 and 4, one more than the height
    // of 3.
    for (int pixels = 2; pixels <= 4; ++pixels) {
        const std::optional<CreditsFrame> frame = roll.Tick();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->style, CreditsStyle::Bitmap);
        EXPECT_EQ(frame->text, "bmp");
        EXPECT_EQ(frame->pixels, pixels);
        EXPECT_FALSE(frame->started);
    }
    // Once it has risen past its height the bitmap is let go.
    EXPECT_FALSE(roll.BitmapInProgress());
    // The next line has not started yet: in the space after a bitmap there is no current line.
    EXPECT_EQ(roll.CurrentLine(), "");
    // The loader is asked once for the whole rise, not on each tick.
    EXPECT_EQ(bitmaps.loads["bmp"], 1);
}

TEST(CreditsRoll, WrapsToTheFirstLineAfterTheLogo) {
    const std::vector<std::string>& table = StandardCreditsTable();
    FixedBitmaps bitmaps;
    CreditsRoll roll(table, bitmaps.Loader());
    // Two full passes and the first line of a third, so that the step from the last line to the
    // first is seen twice.
    const std::vector<Start> starts = RunUntilStarts(roll, 2 * table.size() + 1);
    ASSERT_EQ(starts.size(), 2 * table.size() + 1);
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i].line, table[i % table.size()]) << "start " << i;
    }
    // One load in each pass: the bitmap is released after its line and fetched again the next time
    // round.
    EXPECT_EQ(bitmaps.loads["OstrelLogo"], 2);
}

TEST(CreditsRoll, MissingBitmapStopsTheRollWithAMessage) {
    ostrel::platform::MessageRecorder recorder;
    CreditsRoll roll({"before\f", "nowhere\b", "after\f"},
                     [](const std::string&) -> std::optional<int> { return std::nullopt; });
    // Three starts are asked for, but only "before" counts: the line whose bitmap is missing does
    // not start, and "after" is not reached.
    const std::vector<Start> starts = RunUntilStarts(roll, 3, 1000);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(roll.Stopped());
    // Stopping is final. This further tick gives no frame and, as the single recorded text below
    // shows, no second message.
    EXPECT_FALSE(roll.Tick());
    EXPECT_EQ(recorder.Texts(),
              std::vector<std::string>{"Could not find bitmap resource \"nowhere\". Be sure to assign the "
                                       "bitmap a QUOTED resource name"});
}

TEST(CreditsRoll, DegenerateTablesNeitherCrashNorHang) {
    // No loader is needed where no line is a bitmap. An empty table keeps giving blank frames and
    // does not count as stopped.
    CreditsRoll empty({}, nullptr);
    for (int i = 0; i < 100; ++i) {
        const std::optional<CreditsFrame> frame = empty.Tick();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->style, CreditsStyle::Blank);
    }

    // A bitmap without rows must still give way to the next line.
    FixedBitmaps flat;
    flat.height = 0;
    CreditsRoll roll({"flat\b", "x\f"}, flat.Loader());
    // The space after a bitmap follows its height, so a height of 0 is the edge case; the limit of
    // 100 ticks turns a roll that is stuck on it into a failed size check.
    const std::vector<Start> starts = RunUntilStarts(roll, 2, 100);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].line, "x\f");

    // A line that is only its style code shows nothing but keeps the timing.
    CreditsRoll bare({"\t", "x\f"}, nullptr);
    const std::vector<Start> bareStarts = RunUntilStarts(bare, 2, 100);
    ASSERT_EQ(bareStarts.size(), 2u);
    // The same 17 ticks as for a heading with text.
    EXPECT_EQ(bareStarts[1].tick - bareStarts[0].tick, 17);
}
