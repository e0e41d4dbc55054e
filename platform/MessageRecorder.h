#pragma once
// Records every message shown while it lives and answers questions from a
// script (then with a default), never blocking. Used by tests of every layer.
#include <deque>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace ostrel::platform {

class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Answers given to the next questions, in order; after them DefaultAnswer.
    void QueueAnswer(Answer answer) { answers_.push_back(answer); }

    const std::vector<MessageRequest>& Requests() const { return requests_; }
    std::vector<std::string> Texts() const;
    size_t Count() const { return requests_.size(); }
    bool Empty() const { return requests_.empty(); }
    // The last text, or "" when nothing was shown.
    std::string Last() const;
    bool Contains(std::string_view text) const;
    void Clear() { requests_.clear(); }

private:
    Answer Record(const MessageRequest& request);

    std::vector<MessageRequest> requests_;
    std::deque<Answer> answers_;
    MessageHandler previous_;
};

}  // namespace ostrel::platform
