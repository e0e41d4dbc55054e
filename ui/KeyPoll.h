#pragma once
// CKeyPoll: lets a long run (a sequence processed frame by frame inside a
// button handler) notice a key press. Between frames the run asks whether a
// key was pressed; the poll lets Qt deliver what is pending (paints, window
// updates), drops every other user input and every request to close a
// window meanwhile, and counts the key presses it swallowed. Each call takes
// one of them. Keys not taken when the poll ends are dropped with it.
namespace ostrel::ui {

class CKeyPoll {
public:
    CKeyPoll() = default;
    CKeyPoll(const CKeyPoll&) = delete;
    CKeyPoll& operator=(const CKeyPoll&) = delete;

    // True when a key press was pending; that one press is taken.
    bool TakeKeyPress();

private:
    int pending_ = 0;
};

// Tests: the next polls find this many more key presses.
void InjectKeyPressForTesting(int count = 1);

}  // namespace ostrel::ui
