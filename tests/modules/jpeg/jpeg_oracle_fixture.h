#pragma once
// The set-up the oracle suites share: skipped where one of the programs they
// run is missing (failed under OSTREL_REQUIRE_TOOLS); each test gets a
// message recorder and a scratch folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/MessageRecorder.h"
#include "tests/support/TestSupport.h"

namespace ostrel::test::jpeg {

// Run by name, as the suites' commands find them on PATH.
inline const char* const kCjpeg = "cjpeg";
inline const char* const kDjpeg = "djpeg";

class OracleFixture : public ::testing::Test {
protected:
    explicit OracleFixture(std::vector<std::string> tools) : tools_(std::move(tools)) {}

    void SetUp() override {
        for (const std::string& tool : tools_)
            OSTREL_NEEDS_TOOL(ToolAvailable(tool), tool);
    }

    ostrel::platform::MessageRecorder messages;
    TempDir dir;

private:
    std::vector<std::string> tools_;
};

}  // namespace ostrel::test::jpeg
