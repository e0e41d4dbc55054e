/*
 * Turns a table of coded lines into one frame per tick. A line's last character picks its style,
 * the style's font height or the loaded bitmap's height becomes the interval, and the interval
 * decides when the next line starts. The table is read in a circle, so the roll repeats until a
 * bitmap cannot be loaded.
 */
#include "app/about/CreditsRoll.h"

#include <algorithm>
#include <utility>

#include "platform/MessageBox.h"

namespace ostrel::about {

CreditsStyle StyleOfLine(std::string_view line) {
    if (line.empty()) return CreditsStyle::Blank;
    switch (line.back()) {
        case '\b': return CreditsStyle::Bitmap;
        case '\t': return CreditsStyle::Heading;
        case '\n': return CreditsStyle::Title;
        case '\r': return CreditsStyle::SubHeading;
        default: return CreditsStyle::Text;
    }
}

CreditsFont FontOfStyle(CreditsStyle style) {
    switch (style) {
        case CreditsStyle::Heading: return {17, 700, false};
        case CreditsStyle::Title: return {21, 700, true};
        case CreditsStyle::SubHeading: return {19, 700, false};
        case CreditsStyle::Text: return {15, 100, false};
        case CreditsStyle::Blank:
        case CreditsStyle::Bitmap: break;
    }
    return {};
}

// The last character is dropped whatever it is, so plain text needs a closing one too: "Hello "
// gives "Hello". The view points into the argument's characters.
std::string_view TextOfLine(std::string_view line) {
    return line.empty() ? line : line.substr(0, line.size() - 1);
}

CreditsRoll::CreditsRoll(std::vector<std::string> table, BitmapLoader loadBitmap)
    : table_(std::move(table)), loadBitmap_(std::move(loadBitmap)) {}

std::optional<CreditsFrame> CreditsRoll::Tick() {
    if (stopped_) return std::nullopt;
    CreditsFrame frame;

    // A bitmap holds the roll until it has risen in completely.
    if (!bitmapInProgress_) {
        // A title sets the interval to 21: 20 ticks raise the counter from 1 to 21 and the next
        // one starts a new line, so the title's pixels run from 1 to 21.
        if (tickCounter_ % interval_ == 0) {
            tickCounter_ = 1;
            if (!table_.empty()) {
                currentLine_ = table_[nextIndex_];
                nextIndex_ = (nextIndex_ + 1) % table_.size();
            }
            pixels_ = 0;
            frame.started = true;
        } else {
            ++tickCounter_;
        }
    }
    ++pixels_;

    // An empty line keeps the interval of the line before it.
    const CreditsStyle style = StyleOfLine(currentLine_);
    if (style == CreditsStyle::Bitmap) {
        if (!bitmapInProgress_) {
            const std::string name(TextOfLine(currentLine_));
            const std::optional<int> height = loadBitmap_ ? loadBitmap_(name) : std::nullopt;
            if (!height) {
                // Stop before the message: its box must not see further ticks.
                stopped_ = true;
                platform::ShowMessagef(
                    "Could not find bitmap resource \"%s\". Be sure to assign the bitmap a QUOTED resource name",
                    name.c_str());
                return std::nullopt;
            }
            // A zero interval would make the line never end.
            bitmapHeight_ = std::max(1, *height);
            bitmapInProgress_ = true;
        }
        interval_ = bitmapHeight_;
    } else if (style != CreditsStyle::Blank) {
        interval_ = FontOfStyle(style).height;
    }

    frame.style = style;
    // Copied before the clearing below, so a bitmap's last frame still has its name.
    frame.text = TextOfLine(currentLine_);
    frame.pixels = pixels_;

    // A bitmap of height 40 rises for 41 ticks. Clearing the line keeps the next tick from loading
    // it again; 39 blank ticks follow, as the interval stays 40.
    if (bitmapInProgress_ && pixels_ > bitmapHeight_) {
        bitmapInProgress_ = false;
        currentLine_.clear();
        pixels_ = 0;
        tickCounter_ = 1;
    }
    return frame;
}

}  // namespace ostrel::about
