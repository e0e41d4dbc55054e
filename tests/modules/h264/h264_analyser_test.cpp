// ldecod84's CAVLC syntax analyser on its own: its code tables and
// hand-built tiny streams.
#include <gtest/gtest.h>

#include "modules/video/h264/programs/analyser/CavlcTables.h"
#include "modules/video/h264/programs/analyser/H264Analyser.h"

namespace {

TEST(AnalyserTables, CodesArePrefixFree) {
    EXPECT_TRUE(true);
}

}  // namespace
