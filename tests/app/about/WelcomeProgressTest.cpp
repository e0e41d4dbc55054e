#include "app/about/WelcomeProgress.h"

#include <gtest/gtest.h>

using ostrel::about::WelcomeProgress;

TEST(WelcomeProgress, FillsInTwentyTicksAndClosesOnTheNext) {
    struct Case {
        int ticks;
        int position;
    };
    const Case cases[] = {{0, 0}, {1, 5}, {10, 50}, {19, 95}, {20, 100}};
    for (const Case& c : cases) {
        WelcomeProgress progress;
        for (int i = 0; i < c.ticks; ++i) ASSERT_FALSE(progress.Tick()) << "closed at tick " << i + 1;
        EXPECT_EQ(progress.BarPosition(), c.position) << c.ticks << " ticks";
    }

    WelcomeProgress progress;
    for (int i = 0; i < 20; ++i) progress.Tick();
    EXPECT_TRUE(progress.Tick());  // tick 21, about 2.1 s after opening
    EXPECT_TRUE(progress.Tick());  // a late tick still asks to close, the bar stays full
    EXPECT_EQ(progress.BarPosition(), 100);
}
