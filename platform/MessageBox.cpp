#include "platform/MessageBox.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace ostrel::platform {
namespace {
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
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return ShowMessage(text.data());
}

bool AskYesNo(std::string_view text, std::string_view caption) {
    return ShowMessage(text, Buttons::YesNo, Icon::Question, caption) == Answer::Yes;
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

}  // namespace ostrel::platform
