/*
 * Checks the queue that sends retained MQTT messages, built with a queue length and a topic
 * capacity. Add, Set, Update and Clear change topics, Open() lets them go out, and Drain() takes
 * them through Front() and Pop() for comparison.
 */
#include "bridge/uRetainedTopics.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What goes out, topic=payload, until the queue is empty.
std::vector<std::string> Drain(TRetainedTopics& topics) {
    std::vector<std::string> out;
    while (const TMQTTMessage* message = topics.Front()) {
        // Copied before Pop(), since message only points to what topics holds.
        out.push_back(message->Topic + "=" + message->Payload);
        topics.Pop();
    }
    return out;
}

TEST(RetainedTopics, AQueuedTopicKeepsItsPlaceAndGoesOutWithItsNewestPayload) {
    TRetainedTopics topics(3, 10);
    topics.Open();
    const auto a = topics.Add("a", "1");
    const auto b = topics.Add("b", "1");
    topics.Set(a, "2");
    topics.Update(b, "1");
    EXPECT_EQ(Drain(topics), (std::vector<std::string>{"a=2", "b=1"}));
    // Update() with an unchanged payload sends nothing, whereas Set() queues even the same value
    // again.
    topics.Update(b, "1");
    topics.Set(a, "2");
    EXPECT_EQ(Drain(topics), (std::vector<std::string>{"a=2"})) << "a value told again goes out again";
}

TEST(RetainedTopics, AFullQueueDropsTheMessageButNotTheNewestValue) {
    TRetainedTopics topics(2, 10);
    topics.Open();
    const auto a = topics.Add("a", "1");
    topics.Add("b", "1");
    // The queue of 2 is full with a and b, so this Add() and the Set() of c each count as dropped.
    // Topic a is still queued and merely takes its new payload.
    const auto c = topics.Add("c", "1");
    topics.Set(c, "2");
    topics.Set(a, "2");
    EXPECT_EQ(topics.TakeDropped(), 2u);
    EXPECT_EQ(topics.TakeDropped(), 0u);
    EXPECT_EQ(Drain(topics), (std::vector<std::string>{"a=2", "b=1", "c=2"}));
    topics.Open();
    EXPECT_EQ(Drain(topics).size(), 3u) << "every topic anew at a connect, however small the queue";
}

TEST(RetainedTopics, ATopicClearedAndMadeAgainEndsUpMadeAfterAReconnect) {
    TRetainedTopics topics(10, 10);
    const auto old = topics.Add("x", "old");
    topics.Add("y", "1");
    // The empty payload must go out before "new"; the other way round it would delete the topic
    // just made.
    topics.Clear(old);
    topics.Add("x", "new");
    EXPECT_EQ(topics.Front(), nullptr) << "nothing goes out while closed";
    topics.Open();
    EXPECT_EQ(Drain(topics), (std::vector<std::string>{"x=", "y=1", "x=new"}));
    EXPECT_EQ(topics.Count(), 2u) << "the cleared topic is forgotten once it went out";
}

TEST(RetainedTopics, HoldsNoMoreTopicsThanItsCapacity) {
    TRetainedTopics topics(10, 2);
    EXPECT_NE(topics.Add("a", "1"), TRetainedTopics::None);
    EXPECT_NE(topics.Add("b", "1"), TRetainedTopics::None);
    EXPECT_EQ(topics.Add("c", "1"), TRetainedTopics::None);
}

} // namespace
