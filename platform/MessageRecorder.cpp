/*
 * Takes over the message handler for its lifetime, keeping a copy of each request and answering it
 * at once. Recorders that overlap must end in reverse order, since each puts back the handler it
 * found.
 */
#include "platform/MessageRecorder.h"

#include <algorithm>

namespace ostrel::platform {

MessageRecorder::MessageRecorder() {
    // The handler holds `this`, so the recorder must stay at one address while installed.
    previous_ = SetMessageHandler([this](const MessageRequest& r) { return Record(r); });
}

MessageRecorder::~MessageRecorder() { SetMessageHandler(std::move(previous_)); }

Answer MessageRecorder::Record(const MessageRequest& request) {
    requests_.push_back(request);
    // A plain Ok message leaves the queue alone, so scripted answers go only to real choices.
    if (request.buttons != Buttons::Ok && !answers_.empty()) {
        Answer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    return DefaultAnswer(request.buttons);
}

std::vector<std::string> MessageRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const auto& r : requests_) texts.push_back(r.text);
    return texts;
}

std::string MessageRecorder::Last() const { return requests_.empty() ? std::string() : requests_.back().text; }

bool MessageRecorder::Contains(std::string_view text) const {
    // Matches a whole text, not a part of one.
    return std::any_of(requests_.begin(), requests_.end(),
                       [&](const MessageRequest& r) { return r.text == text; });
}

}  // namespace ostrel::platform
