/*
 * Sends the core lines longer than it will buffer, from the gateway and from a relay client, and
 * checks that such a line disappears as a whole. The drop is reported once, input is then skipped
 * up to the next line feed, and the line after that is handled normally. Feed passes gateway bytes
 * in and returns what was recorded, while Deliver and Take do the same for the relay.
 */
#include "uCoreFixture.h"

#include <gtest/gtest.h>

namespace {

class CoreFaults : public CoreTest {};

// A line longer than the buffer keeps is dropped whole: what follows the drop is its tail,
// however much it looks like a line of its own.
TEST_F(CoreFaults, TheRestOfAGatewayLineTooLongToKeepIsNeverDecoded) {
    // One byte over the limit is enough; the message gives the count, 65537, so the limit is
    // 65536.
    const std::string babble(TZarnet::MaxPendingBytes + 1, 'x');
    EXPECT_EQ(Feed(babble),
              (std::vector<std::string>{"1 ERROR: Dropped 65537 bytes of gateway data without a line feed"}));
    // Taken alone this is a well-formed line, but it ends the dropped one. Its line feed only
    // stops the skipping, so neither RxCount nor the record changes.
    EXPECT_EQ(Feed("1;1;1;0;0;99\n"), std::vector<std::string>{});
    EXPECT_EQ(Core.RxCount, 0);
    const std::vector<std::string> next = Feed("2;1;1;0;0;23\n");
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.front(), "1 RX: 2;1;1;0;0;23");
    EXPECT_EQ(Core.RxCount, 1);
    EXPECT_EQ(Core.ErrorCount, 1);
}

TEST_F(CoreFaults, AnOverlongLineIsDroppedAlsoWhenItsLineFeedCameInTheSamePiece) {
    const std::string babble(TZarnet::MaxPendingBytes + 1, 'x');
    // The prefix has 10 characters and the babble 65537, which makes 65547; the line feed is not
    // counted.
    EXPECT_EQ(Feed("1;1;1;0;0;" + babble + "\n2;1;1;0;0;23\n").front(),
              "1 ERROR: Dropped 65547 bytes of gateway data without a line feed");
    EXPECT_EQ(Core.RxCount, 1);
    EXPECT_EQ(Core.ErrorCount, 1);
    // No node 1 exists, so the readable start of the overlong line was not decoded either.
    EXPECT_EQ(Core.FindNode(1), nullptr);

    Recorder.Relay.ClientConnected = true;
    Recorder.Relay.Deliver(babble + "\n1;255;3;0;2;\n");
    const std::vector<std::string> relayed = Recorder.Take();
    ASSERT_FALSE(relayed.empty());
    EXPECT_EQ(relayed.front(), "1 ERROR: Dropped 65537 bytes of relay data without a line feed");
    EXPECT_EQ(relayed.at(1), "6 1;255;3;0;2;");
}

TEST_F(CoreFaults, TheRestOfARelayLineTooLongToKeepIsNeverForwarded) {
    Recorder.Relay.ClientConnected = true;
    const std::string babble(TZarnet::MaxPendingBytes + 1, 'x');
    Recorder.Relay.Deliver(babble);
    EXPECT_EQ(Recorder.Take(),
              (std::vector<std::string>{"1 ERROR: Dropped 65537 bytes of relay data without a line feed"}));
    // The relay keeps the same rule: this tail is swallowed silently, and only the line after it
    // is forwarded.
    Recorder.Relay.Deliver("0;0;3;0;2;\n");
    EXPECT_EQ(Recorder.Take(), std::vector<std::string>{});
    Recorder.Relay.Deliver("1;255;3;0;2;\n");
    const std::vector<std::string> next = Recorder.Take();
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.front(), "6 1;255;3;0;2;");
}

} // namespace
