#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uZarnetComponents.h"
#include "ui/uNodeMenuRules.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(LowestFreeChildID, TakesTheFirstGapOrZeroWhenFull) {
    TNode node(7);
    EXPECT_EQ(LowestFreeChildID(node), 0);
    node.AddSensor(0);
    node.AddSensor(1);
    node.AddSensor(3);
    EXPECT_EQ(LowestFreeChildID(node), 2);
    for (int id = 0; id <= 255; ++id)
        node.AddSensor(uint8_t(id));
    EXPECT_EQ(LowestFreeChildID(node), 0);
}

TEST(FirmwareMenuEntries, NoneSeparatorThenOneEntryPerImageMarkedWhenOfToday) {
    constexpr double Today = 46023.75;
    TFirmwareRepository repository;
    auto add = [&repository](uint16_t type, uint16_t version, const char* name, double fileDate) {
        auto image = std::make_unique<TFirmware>();
        image->Type = type;
        image->Version = version;
        image->Name = name;
        image->FileDate = fileDate;
        repository.Firmwares.push_back(std::move(image));
    };
    add(2, 5, "Blink", 46023.01);
    add(10, 1, "Sensor", 46022.99);

    const std::vector<TFirmwareMenuEntry> entries = FirmwareMenuEntries(repository, Today);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Caption, "None");
    EXPECT_EQ(entries[0].Icon, 40);
    EXPECT_EQ(entries[0].Tag, FirmwareNoneTag);
    EXPECT_EQ(entries[1].Caption, "-");
    EXPECT_EQ(entries[2].Caption, "2.5 - Blink");
    EXPECT_EQ(entries[2].Icon, 41);
    EXPECT_EQ(entries[2].Tag, 0);
    EXPECT_EQ(entries[3].Caption, "10.1 - Sensor");
    EXPECT_EQ(entries[3].Icon, 42);
    EXPECT_EQ(entries[3].Tag, 1);
}

} // namespace

// Which node-menu items a selection shows, spelled as the letters of the items:
// I info, F assign FW, R reboot, A add node, D delete node, S add sensor, X delete sensor,
// T settings, t its three items, B bootloader commands, P request presentation.
std::string Shown(const TNodeMenuState& state) {
    std::string letters;
    const std::pair<bool, char> items[] = {{state.Info, 'I'},
                                           {state.AssignFirmware, 'F'},
                                           {state.Reboot, 'R'},
                                           {state.AddNode, 'A'},
                                           {state.DeleteNode, 'D'},
                                           {state.AddSensor, 'S'},
                                           {state.DeleteSensor, 'X'},
                                           {state.Settings, 'T'},
                                           {state.SettingsItems, 't'},
                                           {state.BootloaderCommands, 'B'},
                                           {state.RequestPresentation, 'P'}};
    for (const auto& [shown, letter] : items)
        if (shown)
            letters += letter;
    return letters;
}

struct TSelectionCase {
    const char* Name;
    int Node;  // -1 none
    int Child; // -1 none
    bool Root;
    const char* Shown;
};

class NodeMenuStateTest : public ::testing::TestWithParam<TSelectionCase> {
protected:
    NodeMenuStateTest() {
        Core.AddDefaultNodes();
        TNode* ordinary = Core.AddNode(7);
        ordinary->AddSensor(1);
        ordinary->ZARBootloader = true;
        Core.FindNode(0)->AddSensor(255);
    }

    TZarnet Core{nullptr, nullptr, nullptr};
};

TEST_P(NodeMenuStateTest, ShowsTheItemsOfTheSelection) {
    const TSelectionCase& selection = GetParam();
    const TNode* node = selection.Node >= 0 ? Core.FindNode(uint8_t(selection.Node)) : nullptr;
    const TSensor* sensor =
        node && selection.Child >= 0 ? node->FindSensor(uint8_t(selection.Child)) : nullptr;
    EXPECT_EQ(Shown(NodeMenuState(node, sensor, selection.Root, true)), selection.Shown);
}

INSTANTIATE_TEST_SUITE_P(Selections, NodeMenuStateTest,
                         ::testing::Values(TSelectionCase{"Root", -1, -1, true, "A"},
                                           TSelectionCase{"Nothing", -1, -1, false, ""},
                                           TSelectionCase{"Gateway", 0, -1, true, "IR"},
                                           TSelectionCase{"Broadcast", 255, -1, true, "I"},
                                           TSelectionCase{"OrdinaryNode", 7, -1, true, "IFRDSTtBP"},
                                           TSelectionCase{"Child", 7, 1, true, "IRXTP"},
                                           TSelectionCase{"SystemChild", 0, 255, true, "IRX"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(NodeMenuState, AssignFirmwareNeedsALoadedRepository) {
    TNode node(7);
    EXPECT_TRUE(NodeMenuState(&node, nullptr, true, true).AssignFirmware);
    EXPECT_FALSE(NodeMenuState(&node, nullptr, true, false).AssignFirmware);
}

TEST(NodeMenuState, ChecksComeFromTheNodeOnlyWithoutASensor) {
    TNode node(7);
    node.Battery = true;
    node.Fennick = true;
    const TNodeMenuState state = NodeMenuState(&node, nullptr, true, true);
    EXPECT_TRUE(state.SetChecks);
    EXPECT_FALSE(state.ZARBootloaderChecked);
    EXPECT_TRUE(state.BatteryChecked);
    EXPECT_TRUE(state.FennickChecked);
    EXPECT_FALSE(NodeMenuState(&node, node.AddSensor(1), true, true).SetChecks);
}
