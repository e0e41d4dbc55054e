// The suite's offscreen QApplication (with its scratch profile), made before
// the first test; the windows left open are closed after the last (the suite
// links GoogleTest's own main).
#include <QApplication>
#include <gtest/gtest.h>

#include "tests/support/QtTestApp.h"

namespace {

class QtTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ostrel::test::QtApp(); }
    void TearDown() override { qDeleteAll(QApplication::topLevelWidgets()); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

}  // namespace
