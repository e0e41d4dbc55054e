#pragma once
// The welcome window's clock without its timer: every tick (100 ms) moves
// the progress bar by a twentieth; the tick after the bar is full closes
// the window, about 2.1 seconds after it opened.

namespace ostrel::about {

class WelcomeProgress {
public:
    static constexpr int kPeriodMs = 100;
    static constexpr int kTicksToFull = 20;
    static constexpr int kBarMaximum = 100;

    // One tick; true when the window is to close now.
    bool Tick() {
        if (ticks_ >= kTicksToFull) return true;
        ++ticks_;
        return false;
    }

    int Ticks() const { return ticks_; }
    int BarPosition() const { return ticks_ * (kBarMaximum / kTicksToFull); }

private:
    int ticks_ = 0;
};

}  // namespace ostrel::about
