/*
 * Sends each message to one process-wide handler, or to standard error when none is installed. The
 * printf-style and yes/no forms both end in ShowMessage, so a handler sees them as ordinary
 * requests.
 */
#include "platform/MessageBox.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "platform/TextFormat.h"

namespace ostrel::platform {
namespace {
// Built on first use, so it is ready even for a call made during static initialisation.
MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}
}  // namespace

Answer DefaultAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::YesNo:
        case Buttons::YesNoCancel: return Answer::Yes;
        case Buttons::Ok:
        case Buttons::OkCancel: break;
    }
    return Answer::Ok;
}

Answer ShowMessage(std::string_view text, Buttons buttons, Icon icon, std::string_view caption) {
    MessageRequest request{std::string(text), std::string(caption), buttons, icon};
    if (Handler()) return Handler()(request);
    std::fprintf(stderr, "%s\n", request.text.c_str());
    return DefaultAnswer(buttons);
}

Answer ShowMessagef(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    return ShowMessage(text);
}

// With no handler installed this returns true, since DefaultAnswer gives Yes for YesNo.
bool AskYesNo(std::string_view text, std::string_view caption) {
    return ShowMessage(text, Buttons::YesNo, Icon::Question, caption) == Answer::Yes;
}

// An empty handler brings back the output to standard error.
MessageHandler SetMessageHandler(MessageHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

}  // namespace ostrel::platform
