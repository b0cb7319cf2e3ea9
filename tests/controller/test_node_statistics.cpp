/*
 * Checks the figures kept for each node, which stay apart by node and are gone once it is
 * forgotten, and the hourly rate, which is worked out from them for the moment asked.
 */
#include "controller/uNodeStatistics.h"

#include <gtest/gtest.h>

namespace {

TEST(NodeStatistics, CountsEachNodeApart) {
    TNodeStatistics statistics;
    statistics.Received(5, 100);
    statistics.Received(5, 130);
    statistics.Received(6, 110);
    statistics.Sent(5);
    statistics.ParseFailed(5);
    statistics.ParseFailed(5);
    const TNodeCounts& five = statistics.Of(5);
    EXPECT_EQ(five.Received, 2u);
    EXPECT_EQ(five.Sent, 1u);
    EXPECT_EQ(five.Errors, 2u);
    EXPECT_EQ(five.FirstHeard, 100);
    EXPECT_EQ(statistics.Of(6).Received, 1u);
    statistics.Forget(5);
    EXPECT_EQ(statistics.Of(5).Received, 0u);
}

TEST(NodeStatistics, MessagesPerHourSinceFirstHeard) {
    TNodeStatistics statistics;
    EXPECT_FALSE(statistics.MessagesPerHour(5, 100).has_value()) << "never heard";
    statistics.Received(5, 100);
    EXPECT_FALSE(statistics.MessagesPerHour(5, 200).has_value()) << "one message is no rate";
    // With the message at 100 this makes 61. The first only starts the span and isn't counted, so
    // the rate is 60 in one hour, and 60 / 2 = 30 an hour later.
    for (int minute = 1; minute <= 60; ++minute)
        statistics.Received(5, 100 + minute * 60);
    EXPECT_DOUBLE_EQ(*statistics.MessagesPerHour(5, 100 + 3600), 60);
    EXPECT_DOUBLE_EQ(*statistics.MessagesPerHour(5, 100 + 7200), 30) << "an hour of silence halves it";
}

} // namespace
