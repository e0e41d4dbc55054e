#pragma once
// The message handling every fuzz target shares: a message is answered as
// nobody would answer it (the default button) instead of being shown, and
// the targets that check how many a refusal shows can count them.
#include "platform/MessageBox.h"

namespace ostrel::test {

namespace fuzz_detail {
inline int& Count() {
    static int count = 0;
    return count;
}
}  // namespace fuzz_detail

// Installs the quiet handler once; every fuzz target calls it first.
inline void QuietMessages() {
    static const bool installed = [] {
        ostrel::platform::SetMessageHandler([](const ostrel::platform::MessageRequest& r) {
            ++fuzz_detail::Count();
            return ostrel::platform::DefaultAnswer(r.buttons);
        });
        return true;
    }();
    (void)installed;
}

// Messages since the last call.
inline int TakeMessageCount() {
    QuietMessages();
    const int taken = fuzz_detail::Count();
    fuzz_detail::Count() = 0;
    return taken;
}

}  // namespace ostrel::test
