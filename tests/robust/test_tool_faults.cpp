#include "uZarnetTool.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// Found with the replay harness: a clock moved past any representable date made the second count
// overflow (undefined behaviour) on the next time request.
TEST(ToolFaults, AdvancingTheClockOutOfTheCalendarIsRefused) {
    for (const char* seconds : {"1e300", "-1e300", "400000000000"}) {
        std::istringstream in(std::string("!advance ") + seconds + "\n1;255;3;0;1;\n");
        std::ostringstream out, err;
        EXPECT_EQ(RunZarnet({"replay", "--quiet", "--now", "2026-01-01T12:00:00"}, in, out, err), 0);
        EXPECT_NE(err.str().find(
                      R"({"Error":"!advance: SECONDS must keep the clock between the years 1 and 9999"})"),
                  std::string::npos)
            << seconds << ": " << err.str();
    }
}

} // namespace
