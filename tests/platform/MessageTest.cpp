/*
 * Checks that a MessageRecorder collects the messages shown while it lives, questions included,
 * and answers those from queued replies.
 */
#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"

using namespace ostrel::platform;

TEST(Messages, RecorderKeepsTextsAndAnswersFromItsScript) {
    MessageRecorder recorder;
    ShowMessage("Sorry, Disk Full");
    ShowMessagef("value %d of %s", 3, "x");
    recorder.QueueAnswer(Answer::No);
    EXPECT_FALSE(AskYesNo("Continue?"));
    EXPECT_TRUE(AskYesNo("Again?"));  // the script is used up: Yes
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"Sorry, Disk Full", "value 3 of x", "Continue?", "Again?"}));
    // Index 2 is the first question, after two plain messages.
    EXPECT_EQ(recorder.Requests()[2].buttons, Buttons::YesNo);
}

TEST(Messages, RecordersNestAndRestoreTheirPredecessor) {
    MessageRecorder outer;
    {
        // The inner recorder must be destroyed before the next message, which outer then receives.
        MessageRecorder inner;
        ShowMessage("inner");
        EXPECT_EQ(inner.Count(), 1u);
    }
    ShowMessage("outer");
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer"});
}
