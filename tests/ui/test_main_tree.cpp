#include "firmware/uFirmwareRepository.h"
#include "uWindowFixture.h"
#include "ui/ufrmInfo.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <set>

namespace {

class TreeTest : public WindowTest {
protected:
    QTreeWidgetItem* Root() const { return Navigator(*Window).NodeTree()->topLevelItem(0); }

    static std::vector<std::string> Captions(const QTreeWidgetItem* parent) {
        std::vector<std::string> captions;
        for (int i = 0; i < parent->childCount(); ++i)
            captions.push_back(parent->child(i)->text(0).toStdString());
        return captions;
    }

    std::vector<std::string> RoutingTopLevel() const {
        std::vector<std::string> captions;
        const TNodeTree* routing = Navigator(*Window).RoutingTree();
        for (int i = 0; i < routing->topLevelItemCount(); ++i)
            captions.push_back(routing->topLevelItem(i)->text(0).toStdString());
        return captions;
    }

    QTreeWidgetItem* NodeItem(uint8_t id) const { return Navigator(*Window).NodeItem(id); }

    // Posts an event about a node through the core's event record, as the core does.
    void PostTelegramEvent(int32_t kind, TNode* node, TSensor* sensor = nullptr) {
        TZARTelegram telegram;
        telegram.Node = node;
        telegram.Sensor = sensor;
        TZARMessage& record = *Window->Core().Event;
        record.Kind = kind;
        record.Telegram = &telegram;
        Window->Core().OnEvent();
        EXPECT_EQ(record.Telegram, nullptr);
    }

    void Click(QTreeWidgetItem* item) {
        Navigator(*Window).NodeTree()->setCurrentItem(item);
        Window->tvNodesClick();
    }
};

} // namespace

TEST_F(TreeTest, RootCarriesTheCoreAndNodesStandInNumericOrder) {
    TfrmMain& w = Open();
    ASSERT_EQ(Navigator(w).NodeTree()->topLevelItemCount(), 1);
    EXPECT_EQ(Root()->text(0).toStdString(), "Zarnet");
    EXPECT_EQ(TNodeTree::KeyOf(Root()), TTreeKey::ForCore());
    Receive("10;1;1;0;0;x");
    Receive("2;1;1;0;0;x");
    Receive("0;1;1;0;0;x");
    EXPECT_EQ(Captions(Root()), (std::vector<std::string>{"0 - Gateway", "2", "10", "255 - Broadcast"}));
    EXPECT_EQ(RoutingTopLevel(), (std::vector<std::string>{"0 - Gateway", "2", "10", "255 - Broadcast"}));
    EXPECT_TRUE(Root()->isExpanded());

    const std::vector<std::string> lines = DebugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "NODE New node discovered, node id=10"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CHILD New child discovered, node id=10, child id=1"),
              lines.end());
}

TEST_F(TreeTest, DiscoveryCaptionsAndImages) {
    TfrmMain& w = Open();
    EXPECT_EQ(TNodeTree::ItemImage(NodeItem(0)), 14);
    EXPECT_EQ(TNodeTree::ItemImage(NodeItem(255)), 7);

    TNode* node = w.Core().AddNode(7);
    delete NodeItem(7);
    delete Navigator(w).RoutingItem(7);
    node->Sketch = "Temp";
    node->Version = "1.2";
    w.ShowNewNode(node);
    EXPECT_EQ(NodeItem(7)->text(0).toStdString(), "7 - Temp 1.2");
    EXPECT_EQ(TNodeTree::ItemImage(NodeItem(7)), 5);

    TSensor* typed = node->AddSensor(3);
    typed->Type = 6;
    w.ShowNewChild(node, typed);
    TSensor* itself = node->AddSensor(255);
    w.ShowNewChild(node, itself);
    TSensor* untyped = node->AddSensor(1);
    w.ShowNewChild(node, untyped);
    EXPECT_EQ(Captions(NodeItem(7)), (std::vector<std::string>{"1", "3 - S_TEMP", "internal"}));
    EXPECT_EQ(TNodeTree::ItemImage(NodeItem(7)->child(1)), 8);
    EXPECT_EQ(TNodeTree::ItemImage(NodeItem(7)->child(2)), 7);

    w.ShowNewChild(node, typed);
    EXPECT_EQ(DebugLines().back(), "CHILD Child already present, node id=7, child id=3 - S_TEMP");
    EXPECT_EQ(NodeItem(7)->childCount(), 3);
}

TEST_F(TreeTest, NodeFactsRecaptionTheItemAndItsGridRows) {
    TfrmMain& w = Open();
    Receive("7;1;1;0;0;x");
    Receive("7;255;3;0;11;Temp");
    EXPECT_EQ(NodeItem(7)->text(0).toStdString(), "7 - Temp ");
    EXPECT_EQ(Cell("sgNodes", 0, 2), "7 - Temp");
    Receive("7;255;3;0;12;1.2");
    EXPECT_EQ(NodeItem(7)->text(0).toStdString(), "7 - Temp 1.2");

    TNode* node = w.Core().FindNode(7);
    node->Battery = true;
    PostTelegramEvent(ZM_NODE_CHANGED, node);
    EXPECT_EQ(TNodeTree::ItemImage(NodeItem(7)), 34);
    node->Fennick = true;
    PostTelegramEvent(ZM_NODE_CHANGED, node);
    EXPECT_EQ(TNodeTree::ItemImage(NodeItem(7)), 33);
    EXPECT_EQ(Navigator(w).RoutingItem(7)->text(0).toStdString(), "7") << "routing keeps its caption";
}

TEST_F(TreeTest, PresentedChildIsRecaptionedInTreeAndGrid) {
    TfrmMain& w = Open();
    Receive("7;1;1;0;0;x");
    Receive("7;1;0;0;6;Outside");
    TSensor* sensor = w.Core().FindNode(7)->FindSensor(1);
    const QTreeWidgetItem* item = Navigator(w).SensorItem(7, sensor->ID);
    EXPECT_EQ(item->text(0).toStdString(), "1 - Outside");
    EXPECT_EQ(Cell("sgNodes", 0, 3), "1 - Outside");
    EXPECT_EQ(DebugLines().back().rfind("DEBUG Update child id=1, type=S_TEMP", 0), 0u);
}

TEST_F(TreeTest, UpdateStartedShowsOnTheNodeItem) {
    TfrmMain& w = Open();
    Receive("4;1;1;0;0;x");
    PostTelegramEvent(ZM_UPDATE_STARTED, w.Core().FindNode(4));
    EXPECT_EQ(NodeItem(4)->text(0).toStdString(), "FW updating...");
    EXPECT_EQ(TNodeTree::ItemImage(NodeItem(4)), 37);
    EXPECT_EQ(DebugLines().back(), "DEBUG FW update started, node id = 4");
}

struct TBootCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique and free of
    // blanks and punctuation.
    const char* Name;
    uint16_t Type, Version, CRC, Bootloader;
    const char* Caption;
    int Image;
    bool Fennick, ZARBootloader;
    // The debug lines this report must add, in order; an empty list means that it adds none.
    std::vector<std::string> Lines;
};

// A case prints as its name.
void PrintTo(const TBootCase& c, std::ostream* out) {
    *out << c.Name;
}

class BootTest : public TreeTest, public testing::WithParamInterface<TBootCase> {};

TEST_P(BootTest, BootReportShowsOnTheNodeItem) {
    const TBootCase& c = GetParam();
    TfrmMain& w = Open();
    Receive("4;1;1;0;0;x");
    TNode* node = w.Core().FindNode(4);
    node->Fennick = !c.Fennick;
    node->ZARBootloader = !c.ZARBootloader;
    node->FirmwareType = c.Type;
    node->FirmwareVersion = c.Version;
    node->FirmwareCRC = c.CRC;
    node->BootloaderVersion = c.Bootloader;
    const size_t before = DebugLines().size();
    PostTelegramEvent(ZM_FIRMWARE_CONFIG_REQUEST, node);
    EXPECT_EQ(NodeItem(4)->text(0).toStdString(), c.Caption);
    EXPECT_EQ(TNodeTree::ItemImage(NodeItem(4)), c.Image);
    EXPECT_EQ(node->Fennick, c.Fennick);
    EXPECT_EQ(node->ZARBootloader, c.ZARBootloader);
    std::vector<std::string> lines = DebugLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(before));
    EXPECT_EQ(lines, c.Lines);
}

// The bootloader version is shown low byte first: 0x0102 gives BL2.1 and 0x0103 gives BL3.1. A CRC
// of 0xFFFF with a known type is a failed upload, but with type 0xFFFF the firmware counts as
// undefined and the caption still says Booting. The bootloader value also decides the two flags,
// and 0xFFFF sets neither.
INSTANTIATE_TEST_SUITE_P(
    Reports, BootTest,
    testing::Values(
        TBootCase{"ZARBootloader", 2, 5, 0x1234, 0x0102, "4 - Booting: 2.5 (BL2.1)", 10, false, true, {}},
        TBootCase{"FennickBoard", 2, 5, 0x1234, 0x0103, "4 - Booting: 2.5 (BL3.1)", 10, true, false, {}},
        TBootCase{"FailedUpload",
                  2,
                  5,
                  0xFFFF,
                  0x0102,
                  "4 - Error 2.5 (BL2.1)",
                  24,
                  false,
                  true,
                  {"ERROR FW upload failed for node=4"}},
        TBootCase{"UndefinedFirmware",
                  0xFFFF,
                  5,
                  0xFFFF,
                  0xFFFF,
                  "4 - Booting: 65535.5 (BL255.255)",
                  10,
                  false,
                  false,
                  {"DEBUG Undefined firmware/type for node=4"}}),
    [](const testing::TestParamInfo<TBootCase>& info) { return std::string(info.param.Name); });

TEST_F(TreeTest, AutoFirmwareAssignsTheMatchingImageOnlyToNodesWithout) {
    TfrmMain& w = Open("[STATUS]\nDEBUGGING=1\nSAVENODES=0\nAUTOFW=1\n");
    ASSERT_TRUE(Item("tbAutoFW")->isChecked());
    auto image = std::make_unique<TFirmware>();
    image->Name = "Blink";
    image->Type = 2;
    image->Version = 5;
    TFirmware* blink = image.get();
    w.FirmwareRepository().Firmwares.push_back(std::move(image));

    Receive("4;1;1;0;0;x");
    Receive("6;1;1;0;0;x");
    TNode* fresh = w.Core().FindNode(4);
    TNode* assigned = w.Core().FindNode(6);
    TFirmware other;
    assigned->AssignedFirmware = &other;
    for (TNode* node : {fresh, assigned}) {
        node->FirmwareType = 2;
        node->FirmwareVersion = 5;
        node->FirmwareCRC = 0x1234;
        node->BootloaderVersion = 0x0102;
        PostTelegramEvent(ZM_FIRMWARE_CONFIG_REQUEST, node);
    }
    EXPECT_EQ(fresh->AssignedFirmware, blink);
    EXPECT_EQ(assigned->AssignedFirmware, &other);
    const std::vector<std::string> lines = DebugLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DEBUG Assigned firmware=Blink to node=4"), 1);
    assigned->AssignedFirmware = nullptr;
}

TEST_F(TreeTest, RouteChangeMovesTheSubtreeButNeverBuildsALoop) {
    TfrmMain& w = Open();
    for (const char* line : {"1;1;1;0;0;x", "5;1;1;0;0;x", "8;1;1;0;0;x"})
        Receive(line);
    TNode* one = w.Core().FindNode(1);
    TNode* five = w.Core().FindNode(5);
    TNode* eight = w.Core().FindNode(8);
    const auto item = [&](TNode* node) { return Navigator(w).RoutingItem(node->ID); };

    w.Core().SetParent(eight, 5);
    w.Core().SetParent(five, 1);
    EXPECT_EQ(item(five)->parent(), item(one));
    EXPECT_EQ(item(eight)->parent(), item(five)) << "moved with its parent";
    EXPECT_TRUE(item(one)->isExpanded());
    EXPECT_TRUE(item(five)->isExpanded());

    w.Core().SetParent(one, 5);
    EXPECT_EQ(item(one)->parent(), nullptr) << "below its own child it would build a loop";
    EXPECT_EQ(item(five)->parent(), item(one));

    five->Parent = nullptr;
    w.ShowRouteChange(five);
    EXPECT_EQ(item(five)->parent(), item(one)) << "without a parent item the node stays where it is";
}

TEST_F(TreeTest, ClickingTheTreeSelectsRootNodeOrChild) {
    TfrmMain& w = Open();
    TfrmInfo info(w.Core(), &w);
    w.SetCompanions({nullptr, nullptr, nullptr, nullptr, &info});
    Receive("5;3;1;0;0;x");
    TNode* node = w.Core().FindNode(5);

    Click(Navigator(w).SensorItem(5, 3));
    EXPECT_EQ(w.SelectedNode(), node);
    EXPECT_EQ(w.SelectedSensor(), node->FindSensor(3));
    EXPECT_EQ(w.SelectedRoot(), &w.Core());
    EXPECT_EQ(Find<QLineEdit>("edDestNode")->text().toStdString(), "5");
    EXPECT_EQ(Find<QLineEdit>("edDestSensor")->text().toStdString(), "3");
    EXPECT_TRUE(Find<QPushButton>("btSend")->isEnabled());

    Click(NodeItem(5));
    EXPECT_EQ(w.SelectedSensor(), nullptr);
    EXPECT_EQ(Find<QLineEdit>("edDestSensor")->text().toStdString(), "NA");

    Click(Root());
    EXPECT_EQ(w.SelectedNode(), nullptr);
    EXPECT_EQ(w.SelectedRoot(), &w.Core());
    EXPECT_EQ(Find<QLineEdit>("edDestNode")->text().toStdString(), "NA");
    EXPECT_EQ(Find<QLineEdit>("edDestSensor")->text().toStdString(), "NA");
    EXPECT_FALSE(Find<QPushButton>("btSend")->isEnabled());
    EXPECT_EQ(info.InfoNode(), node) << "the root is no node to show";
    EXPECT_EQ(info.windowTitle().toStdString(), "Node 5");
}

TEST_F(TreeTest, ClickingTheNodesGridSelectsItsRowOrClearsTheSelection) {
    TfrmMain& w = Open();
    Receive("5;3;1;0;0;x");
    Control<TStringGrid>(w, "sgNodes")->selectRow(0);
    w.sgNodesClick();
    EXPECT_EQ(w.SelectedNode(), w.Core().FindNode(5));
    EXPECT_EQ(Find<QLineEdit>("edDestNode")->text().toStdString(), "5");
    EXPECT_EQ(Find<QLineEdit>("edDestSensor")->text().toStdString(), "3");
    EXPECT_TRUE(Find<QPushButton>("btSend")->isEnabled());

    Control<TStringGrid>(w, "sgNodes")->clearSelection();
    w.sgNodesClick();
    EXPECT_EQ(w.SelectedNode(), nullptr);
    EXPECT_EQ(w.SelectedSensor(), nullptr);
    EXPECT_EQ(Find<QLineEdit>("edDestNode")->text().toStdString(), "5") << "the fields keep their texts";
}

namespace {

// Nodes and the children of one node, discovered in the given orders.
struct TDiscoveryOrder {
    const char* Name;
    std::vector<int> Nodes;
    std::vector<int> Children;
};

// A case prints as its name.
void PrintTo(const TDiscoveryOrder& order, std::ostream* out) {
    *out << order.Name;
}

class SortedInsertTest : public TreeTest, public testing::WithParamInterface<TDiscoveryOrder> {
protected:
    static std::vector<const QTreeWidgetItem*> Children(const QTreeWidgetItem* parent) {
        std::vector<const QTreeWidgetItem*> items;
        for (int i = 0; i < parent->childCount(); ++i)
            items.push_back(parent->child(i));
        return items;
    }

    std::vector<const QTreeWidgetItem*> RoutingItems() const {
        std::vector<const QTreeWidgetItem*> items;
        const TNodeTree* routing = Navigator(*Window).RoutingTree();
        for (int i = 0; i < routing->topLevelItemCount(); ++i)
            items.push_back(routing->topLevelItem(i));
        return items;
    }

    // The order a full stable sort by the tree's rule gives the same items.
    static std::vector<const QTreeWidgetItem*> FullySorted(std::vector<const QTreeWidgetItem*> items) {
        std::stable_sort(items.begin(), items.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
            return TfrmMain::tvNodesCompare(a, b) < 0;
        });
        return items;
    }

    static std::vector<int> IDs(const std::vector<const QTreeWidgetItem*>& items) {
        std::vector<int> ids;
        for (const QTreeWidgetItem* item : items) {
            const TTreeKey key = TNodeTree::KeyOf(item);
            ids.push_back(key.Kind == TTreeObject::Sensor ? key.Sensor : key.Node);
        }
        return ids;
    }
};

} // namespace

TEST_P(SortedInsertTest, ItemsStandWhereAFullSortPutsThem) {
    const TDiscoveryOrder& order = GetParam();
    Open();
    for (const int node : order.Nodes)
        Receive(std::to_string(node) + ";255;3;0;0;90");
    for (const int child : order.Children)
        Receive("77;" + std::to_string(child) + ";1;0;0;1");

    const std::vector<const QTreeWidgetItem*> nodes = Children(Root());
    EXPECT_EQ(IDs(nodes), IDs(FullySorted(nodes)));
    EXPECT_EQ(nodes, FullySorted(nodes));
    EXPECT_EQ(RoutingItems(), FullySorted(RoutingItems()));
    const std::vector<const QTreeWidgetItem*> children = Children(NodeItem(77));
    EXPECT_EQ(IDs(children), IDs(FullySorted(children)));
    EXPECT_EQ(children, FullySorted(children));
    EXPECT_EQ(children.size(), std::set<int>(order.Children.begin(), order.Children.end()).size())
        << "one item per child";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SortedInsertTest,
    testing::Values(TDiscoveryOrder{"Ascending", {1, 2, 3, 9, 10, 11, 100, 254}, {0, 1, 2, 3, 10, 20, 254}},
                    TDiscoveryOrder{"Descending", {254, 200, 100, 20, 10, 2, 1}, {254, 100, 12, 11, 2, 0}},
                    TDiscoveryOrder{"Interleaved", {10, 2, 30, 4, 50, 6, 70, 8}, {9, 1, 8, 2, 7, 3, 6, 4}},
                    TDiscoveryOrder{"Repeated", {5, 5, 3, 5, 3, 1}, {4, 4, 2, 4, 0, 2}},
                    TDiscoveryOrder{"Shuffled",
                                    {143, 7, 222, 61, 19, 250, 88, 3, 176, 42, 131, 99, 12, 205, 57},
                                    {31, 250, 4, 118, 77, 0, 199, 63, 12, 240, 5, 91}}),
    [](const testing::TestParamInfo<TDiscoveryOrder>& info) { return std::string(info.param.Name); });
