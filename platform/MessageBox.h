#pragma once
// The one way algorithm code tells the user something. The program installs
// a handler that shows a real message box; tests install a recorder that
// stores the texts and answers without blocking.
#include <functional>
#include <string>
#include <string_view>

namespace ostrel::platform {

enum class Buttons { Ok, YesNo, OkCancel, YesNoCancel };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No };

struct MessageRequest {
    std::string text;     // exactly as the caller wrote it ("\r\n" kept)
    std::string caption;  // empty: the program's name
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
};

using MessageHandler = std::function<Answer(const MessageRequest&)>;

// Shows a modal message and returns the user's answer. Without an installed
// handler the text goes to standard error and the answer is Ok (or Yes).
Answer ShowMessage(std::string_view text, Buttons buttons = Buttons::Ok,
                   Icon icon = Icon::None, std::string_view caption = {});

// printf-style convenience for the many messages that carry numbers.
Answer ShowMessagef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A Yes/No question; true for Yes.
bool AskYesNo(std::string_view text, std::string_view caption = {});

// Installs a handler and returns the one it replaces.
MessageHandler SetMessageHandler(MessageHandler handler);

// Default answer for a request that nobody answers interactively.
Answer DefaultAnswer(Buttons buttons);

}  // namespace ostrel::platform
