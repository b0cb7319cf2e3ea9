// The window's views of the network: node health in the status bar and the node tree, the map
// choosing nodes as the tree does, and the statistics of the information window.
#include "history/uHistoryStore.h"
#include "uMenuFixture.h"
#include "ui/uMapView.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gmock/gmock.h>

using testing::IsSupersetOf;

namespace {

// A node is silent a second after it was last heard and dead after two.
constexpr const char* QuickHealth =
    "[STATUS]\nDEBUGGING=1\nSAVENODES=0\n[HEALTH]\nDEFAULTINTERVAL=1\nSILENTAFTER=1\nDEADAFTER=2\n";

// Reads health from what the window displays: the text of one label, and the font, colour and
// tooltip kept on the tree items. No health state is asked of the controller, so these tests also
// prove that a change reaches the widgets.
class NetworkWindowTest : public WindowTest {
protected:
    QString NodeCount() const { return Find<QLabel>("sbNodes")->text(); }
    // Waits for the count; the clock is fixed, so only a change of it moves health on.
    bool CountBecomes(const QString& text) const {
        return WaitFor([&] { return NodeCount() == text; });
    }
    QTreeWidgetItem* NodeItem(uint8_t id) const { return Navigator(*Window).NodeItem(id); }
    static bool Struck(const QTreeWidgetItem* item) {
        // An item that was given no font yields a default QFont, which is not struck out, so this
        // needs no check for an unset role.
        return item->data(0, Qt::FontRole).value<QFont>().strikeOut();
    }
    // Muted means that some foreground colour is set, whatever it is; a living node's item must
    // carry none.
    static bool Muted(const QTreeWidgetItem* item) { return item->data(0, Qt::ForegroundRole).isValid(); }
    static std::string ToolTip(const QTreeWidgetItem* item) {
        return item->data(0, Qt::ToolTipRole).toString().toStdString();
    }
};

TEST_F(NetworkWindowTest, StatusBarAndNodeTreeFollowEachNodesHealth) {
    Open(QuickHealth);
    Receive("1;255;3;0;11;Weather");
    Receive("2;255;3;0;11;Light");
    ASSERT_TRUE(CountBecomes("Nodes: 2 · 2 alive · 0 silent · 0 dead")) << NodeCount().toStdString();
    EXPECT_FALSE(Muted(NodeItem(1)));

    // Node 1 is now 1.5 s old: past SILENTAFTER=1 but short of DEADAFTER=2. Node 2 is heard at
    // this very moment and so stays alive.
    AdvanceClock(1.5);
    Receive("2;255;3;0;0;80");
    ASSERT_TRUE(CountBecomes("Nodes: 2 · 1 alive · 1 silent · 0 dead")) << NodeCount().toStdString();
    EXPECT_TRUE(Muted(NodeItem(1)));
    EXPECT_FALSE(Struck(NodeItem(1)));
    EXPECT_FALSE(Muted(NodeItem(2)));
    // The caption of a sketch without a version ends in a blank.
    EXPECT_EQ(ToolTip(NodeItem(1)), "1 - Weather \nLast heard 1 s ago (usually every 1 s)");

    // At 2.5 s node 1 passes the limit of 2 s and is dead. Node 2, last heard at 1.5 s, is exactly
    // 1 s old and already silent, so the limit itself counts. The tooltip cuts to whole seconds:
    // 1.5 s reads as 1 s, 2.5 s as 2 s.
    AdvanceClock(1.0);
    ASSERT_TRUE(CountBecomes("Nodes: 2 · 0 alive · 1 silent · 1 dead")) << NodeCount().toStdString();
    EXPECT_TRUE(Struck(NodeItem(1)));
    EXPECT_TRUE(Muted(NodeItem(2)));
    EXPECT_FALSE(Struck(NodeItem(2)));
    EXPECT_EQ(ToolTip(NodeItem(1)), "1 - Weather \nLast heard 2 s ago (usually every 1 s)");

    // One message revives a dead node directly, without passing through silent. Node 2 was not
    // heard again and stays silent.
    Receive("1;255;3;0;0;55");
    ASSERT_TRUE(CountBecomes("Nodes: 2 · 1 alive · 1 silent · 0 dead")) << NodeCount().toStdString();
    EXPECT_FALSE(Struck(NodeItem(1)));
    EXPECT_FALSE(Muted(NodeItem(1)));
    EXPECT_THAT(DebugLines(), IsSupersetOf({"HEALTH Node 1 is silent (last heard 1 s ago, usually every 1 s)",
                                            "HEALTH Node 1 is dead (last heard 2 s ago)",
                                            "HEALTH Node 2 is silent (last heard 1 s ago, usually every 1 s)",
                                            "HEALTH Node 1 is back after 2 s"}));
}

TEST_F(NetworkWindowTest, ClickingTheNodeCountShowsTheMap) {
    Open();
    Window->show();
    QTest::mouseClick(Find<QLabel>("sbNodes"), Qt::LeftButton);
    EXPECT_EQ(Pages()->currentWidget(), Find<QWidget>("tsMap"));
}

// A shown window with nodes 1 and 2 and its information window.
class MapWindowTest : public MenuTest {
protected:
    // The nodes are received before the map page is chosen, so a test starts with both known and
    // the map in front.
    void SetUp() override {
        MenuTest::SetUp();
        Receive("1;255;3;0;11;Weather");
        Receive("2;255;3;0;11;Light");
        Pages()->setCurrentWidget(Find<QWidget>("tsMap"));
    }
    TMapView* Map() const { return Find<TMapView>("gvMap"); }
    // A node that is not on the map gives (-1, -1), which lies outside the viewport and cannot be
    // taken for a real place.
    QPoint At(uint8_t id) const { return Map()->NodePosition(id).value_or(QPoint(-1, -1)); }
    // Returns the value beside the first row with this label. A text of its own for a label not
    // found keeps it apart from a row whose value is empty, as that of "Statistics" is.
    QString InfoValue(const QString& label) const {
        for (int row = 0; row < Info->vledNode->rowCount(); ++row)
            if (Info->vledNode->item(row, 0)->text() == label)
                return Info->vledNode->item(row, 1)->text();
        return QStringLiteral("(no row)");
    }
};

TEST_F(MapWindowTest, NodesOnTheMapAreChosenAsInTheNodeTree) {
    ASSERT_NE(Map()->NodeItem(2), nullptr);
    QTest::mouseClick(Map()->viewport(), Qt::LeftButton, {}, At(2));
    ASSERT_NE(Window->SelectedNode(), nullptr);
    EXPECT_EQ(Window->SelectedNode()->ID, 2);
    EXPECT_EQ(Navigator(*Window).NodeTree()->currentItem(), NodeItem(2));
    EXPECT_EQ(Find<QLineEdit>("edDestNode")->text(), "2");
    EXPECT_TRUE(Map()->NodeItem(2)->Highlighted());
    EXPECT_EQ(Info->windowTitle(), "Node 2") << "pointed at the node, shown or not";
    EXPECT_FALSE(Info->isVisible());

    // The single click above only pointed the hidden window at node 2; the double click on node 1
    // must also open it.
    QTest::mouseDClick(Map()->viewport(), Qt::LeftButton, {}, At(1));
    EXPECT_TRUE(Info->isVisible());
    EXPECT_EQ(Info->windowTitle(), "Node 1");
    EXPECT_TRUE(Map()->NodeItem(1)->Highlighted());
    EXPECT_FALSE(Map()->NodeItem(2)->Highlighted());

    // The context menu event is built and sent by hand, with the position in both viewport and
    // screen coordinates. Node 1 is selected at this point, so the check for ID 2 proves that the
    // right click selects too.
    QContextMenuEvent right(QContextMenuEvent::Mouse, At(2), Map()->viewport()->mapToGlobal(At(2)));
    QApplication::sendEvent(Map()->viewport(), &right);
    EXPECT_TRUE(Menu("pumNodes")->isVisible());
    EXPECT_EQ(Window->SelectedNode()->ID, 2);
    EXPECT_TRUE(Item("miDeleteNode")->isVisible());
    Menu("pumNodes")->hide();
}

TEST_F(MapWindowTest, InformationWindowShowsWhatTheNodeDid) {
    // TFixedTime counts in days, so 20.0 / 24 is 20 hours ago, inside the 24 hours of the battery
    // row. The second report, at FixedNow, gives 87 - 90 = -3%.
    FixClock(TFixedTime{FixedNow - 20.0 / 24, FixedNow - 20.0 / 24});
    Receive("4;255;3;0;0;90");
    FixClock(TFixedTime{FixedNow, FixedNow});
    Receive("4;255;3;0;0;87");
    // The "x" stands where a number belongs, so the line is rejected: it adds to the parse errors
    // of node 4 and not to its two received messages.
    Receive("4;x;1;0;0;1");
    // No link is open: only RX only makes the line count as sent, as the S counter counts it.
    Window->Controller().SetRXOnly(true);
    Window->Core().RequestHeartbeat(Node(4));
    Window->History().WaitUntilIdle();

    Navigator(*Window).NodeTree()->setCurrentItem(NodeItem(4));
    Window->tvNodesClick();
    Info->show();
    // The battery change may come later than the click, so each try refreshes the window before it
    // reads the row.
    EXPECT_TRUE(WaitFor([&] {
        Info->RefreshInfo();
        return InfoValue("+ Battery change (24 h)") == "-3% (from 90%)";
    })) << InfoValue("+ Battery change (24 h)").toStdString();
    EXPECT_EQ(InfoValue("Statistics"), "");
    EXPECT_EQ(InfoValue("+ Messages received"), "2");
    EXPECT_EQ(InfoValue("+ Messages sent"), "1");
    EXPECT_EQ(InfoValue("+ Parse errors"), "1") << "the rejected line named node 4";
    EXPECT_EQ(InfoValue("+ Health"), "alive");
    // Two messages 20 hours apart set no usual interval here: the default of 900 s is shown, which
    // is 15 min.
    EXPECT_EQ(InfoValue("+ Usual interval"), "15 min (default)");
    EXPECT_EQ(InfoValue("+ Last heard"), "0 s ago");
    EXPECT_EQ(InfoValue("+ Battery now"), "87%");

    Navigator(*Window).NodeTree()->setCurrentItem(Navigator(*Window).NodeItem(0));
    Window->tvNodesClick();
    EXPECT_EQ(InfoValue("+ Health"), "N/A") << "the gateway has no health";
    EXPECT_EQ(InfoValue("+ Battery change (24 h)"), "N/A");
}

// What was kept of a deleted node goes with it: a node of the same ID starts afresh.
TEST_F(MapWindowTest, ADeletedNodeLeavesNoHealthOrCountsBehind) {
    Receive("2;255;3;0;0;70");
    Pages()->setCurrentWidget(Find<QWidget>("tsHealth"));
    // Finds the row by the node's ID in column 0 and reads its count of received messages from
    // column 5.
    const auto received = [this](const char* node) {
        for (int row = 0; row < Rows("sgHealth"); ++row)
            if (Cell("sgHealth", row, 0) == node)
                return Cell("sgHealth", row, 5);
        return std::string("(no row)");
    };
    // The two messages are the sketch name from SetUp and the battery level above.
    ASSERT_TRUE(WaitFor([&] { return received("2") == "2"; })) << received("2");

    Command(NodeItem(2), Item("miDeleteNode"));
    // The row must be gone before the node is heard again. A count that outlived the deletion
    // would then show 3 instead of 1.
    ASSERT_TRUE(WaitFor([&] { return received("2") == "(no row)"; })) << received("2");
    Receive("2;255;3;0;11;Light");
    EXPECT_TRUE(WaitFor([&] { return received("2") == "1"; })) << received("2");
}

} // namespace
