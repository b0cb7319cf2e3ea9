/*
 * Checks two rules behind the node menu without opening a window: which child ID is offered next,
 * and that firmware can be assigned only with a loaded repository.
 */
#include "model/uZarnetComponents.h"
#include "ui/uNodeMenuRules.h"

#include <gtest/gtest.h>

namespace {

TEST(LowestFreeChildID, TakesTheFirstGapOrZeroWhenFull) {
    TNode node(7);
    EXPECT_EQ(LowestFreeChildID(node), 0);
    node.AddSensor(0);
    node.AddSensor(1);
    node.AddSensor(3);
    // With 0, 1 and 3 taken, the gap at 2 wins over 4.
    EXPECT_EQ(LowestFreeChildID(node), 2);
    for (int id = 0; id <= 255; ++id)
        node.AddSensor(uint8_t(id));
    EXPECT_EQ(LowestFreeChildID(node), 0);
}

TEST(NodeMenuState, AssignFirmwareNeedsALoadedRepository) {
    TNode node(7);
    EXPECT_TRUE(NodeMenuState(&node, nullptr, true, true).AssignFirmware);
    EXPECT_FALSE(NodeMenuState(&node, nullptr, true, false).AssignFirmware);
}

} // namespace
