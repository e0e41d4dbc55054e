#pragma once
// The set-up the oracle suites share: skipped where one of the programs they
// run is missing; each test gets a message recorder and a scratch folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/MessageRecorder.h"
#include "tests/support/TestSupport.h"

namespace ostrel::test::jpeg {

inline const char* const kCjpeg = "/usr/bin/cjpeg";
inline const char* const kDjpeg = "/usr/bin/djpeg";

class OracleFixture : public ::testing::Test {
protected:
    explicit OracleFixture(std::vector<std::string> tools) : tools_(std::move(tools)) {}

    void SetUp() override {
        for (const std::string& tool : tools_)
            if (!ToolAvailable(tool)) GTEST_SKIP() << tool << " missing";
    }

    ostrel::platform::MessageRecorder messages;
    TempDir dir;

private:
    std::vector<std::string> tools_;
};

}  // namespace ostrel::test::jpeg
