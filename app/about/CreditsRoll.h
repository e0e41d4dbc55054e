#pragma once
// The credits roll of the about box without its timer or its window: one
// call of Tick() is one timer tick, and the frame it returns says what the
// credits area shows after it. Tests drive it tick by tick.
//
// Each table line ends with a code that selects its style:
//   '\b' bitmap line (the text before it names a bitmap resource),
//   '\t' heading, '\n' title, '\r' sub-heading, anything else plain text.
// The style also sets how many ticks (one pixel each) pass before the next
// line starts. Empty strings are blank lines.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::about {

enum class CreditsStyle { Blank, Bitmap, Heading, Title, SubHeading, Text };

struct CreditsFont {
    int height = 0;  // pixels
    int weight = 0;  // 100 thin .. 700 bold
    bool underline = false;
};

CreditsStyle StyleOfLine(std::string_view line);
// The font of a text style (height 0 for Blank and Bitmap).
CreditsFont FontOfStyle(CreditsStyle style);
// The line without its style code.
std::string_view TextOfLine(std::string_view line);

// What the credits area shows after one tick.
struct CreditsFrame {
    CreditsStyle style = CreditsStyle::Blank;
    std::string text;    // text styles: the words; bitmap lines: the bitmap's name
    int pixels = 0;      // how far the line has risen into the area
    bool started = false;  // this tick began a new table line
};

class CreditsRoll {
public:
    // Loads the named bitmap and gives its height, or nothing when there is
    // no such bitmap.
    using BitmapLoader = std::function<std::optional<int>(const std::string& name)>;

    CreditsRoll(std::vector<std::string> table, BitmapLoader loadBitmap);

    // One tick. Nothing once the roll has stopped on a missing bitmap.
    std::optional<CreditsFrame> Tick();

    bool Stopped() const { return stopped_; }
    bool BitmapInProgress() const { return bitmapInProgress_; }
    const std::string& CurrentLine() const { return currentLine_; }
    size_t NextIndex() const { return nextIndex_; }
    int Interval() const { return interval_; }

private:
    void ApplyLineStyle();

    std::vector<std::string> table_;
    BitmapLoader loadBitmap_;
    size_t nextIndex_ = 0;
    std::string currentLine_;
    int tickCounter_ = 1;
    int interval_ = 15;
    int pixels_ = 0;
    bool bitmapInProgress_ = false;
    int bitmapHeight_ = 0;
    bool stopped_ = false;
};

}  // namespace ostrel::about
