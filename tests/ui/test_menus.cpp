/*
 * GoogleTest cases drive the main window's node menu, routing menu, nodes grid and information
 * window, and check what each action leaves behind. Wire lines go in through Receive, which builds
 * nodes and sensors; a tree item or grid row is then chosen, a menu item triggered, and the result
 * read back from the model, the trees, the grid, the log and the lines sent. NodeMenuTest supplies
 * the shared starting state, and two parameterised suites on top of it tabulate the visible menu
 * items and the line sent for a command. TakeWire hands over the lines sent so far and empties the
 * list, so a test drains it before the step whose output it compares. The choice must come before
 * the trigger, because the handlers act on the node or sensor last selected.
 */
#include "core/uTypeTables.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uTextFormat.h"
#include "uMenuFixture.h"
#include "uRunUntil.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

namespace {

using TLines = std::vector<std::string>;

// Node 7 with child 1 (type 6, "Outdoor") and a sketch, node 0 with its child 255.
class NodeMenuTest : public MenuTest {
protected:
    // The base fixture goes first because Receive needs its window. Later tests count two child
    // items and two grid rows under node 7, so a line added or dropped here changes their numbers.
    void SetUp() override {
        MenuTest::SetUp();
        Receive("7;1;0;0;6;Outdoor");
        Receive("7;255;3;0;11;Temp");
        Receive("7;1;1;0;0;21.5");
        Receive("0;255;0;0;18;2.3.0");
        // Discards whatever was sent in answer to the lines above, so that a test compares only
        // the output of its own commands.
        TakeWire();
    }
};

// The visible items of the node menu as letters, in menu order.
std::string ShownItems(const TfrmMain& w) {
    // The order of this table fixes the order of the letters in the expected strings. Letters are
    // case sensitive: T is the settings submenu and t an item inside it, C and c are the two chart
    // items. A submenu is looked up through its menuAction, since a QMenu's own isVisible tells
    // whether it is open, not whether its entry is offered.
    const std::pair<const QAction*, char> items[] = {
        {Control<QAction>(w, "miInfo"), 'I'},
        {Control<QMenu>(w, "miFirmware")->menuAction(), 'F'},
        {Control<QAction>(w, "miRebootNode"), 'R'},
        {Control<QMenu>(w, "miRegistration")->menuAction(), 'G'},
        {Control<QMenu>(w, "miDebugMessage")->menuAction(), 'E'},
        {Control<QMenu>(w, "miAddNode")->menuAction(), 'A'},
        {Control<QAction>(w, "miDeleteNode"), 'D'},
        {Control<QAction>(w, "miAddSensor"), 'S'},
        {Control<QAction>(w, "miDeleteSensor"), 'X'},
        {Control<QMenu>(w, "miSettings")->menuAction(), 'T'},
        {Control<QAction>(w, "miZARBootloader"), 't'},
        {Control<QMenu>(w, "miBootloaderCommands")->menuAction(), 'B'},
        {Control<QAction>(w, "miRequestPresentation"), 'P'},
        {Control<QAction>(w, "miHeartbeat"), 'H'},
        {Control<QAction>(w, "miChart"), 'C'},
        {Control<QAction>(w, "miAddToChart"), 'c'},
        {Control<QAction>(w, "miExportNodesGrid"), 'V'},
    };
    std::string letters;
    // An action's visible flag does not depend on its menu being open, so the letters can still be
    // read after the popup has been hidden.
    for (const auto& [action, letter] : items)
        if (action->isVisible())
            letters += letter;
    return letters;
}

// One item to right-click and the letters expected from ShownItems. Node and Child are int rather
// than uint8_t so that -1 stays distinct from the real ID 255, which the table also uses. With
// Node at -1, Child is ignored.
struct TPopupCase {
    const char* Name;
    int Node;  // -1: the root
    int Child; // -1: the node itself
    const char* Shown;
};

// A case prints as its name.
void PrintTo(const TPopupCase& c, std::ostream* out) {
    *out << c.Name;
}

class NodeMenuPopup : public NodeMenuTest, public ::testing::WithParamInterface<TPopupCase> {};

TEST_P(NodeMenuPopup, ShowsTheItemsOfTheClickedItem) {
    const TPopupCase& c = GetParam();
    // Set on the model before the click, because the menu's items are worked out when it opens.
    // The other nodes keep their flags, so only the cases on node 7 can be affected.
    Node(7)->ZARBootloader = true;
    // Node is tested before Child: {-1, -1} gives the root, {7, -1} the item of node 7, and {0,
    // 255} child 255 of node 0.
    QTreeWidgetItem* item = c.Node < 0    ? RootItem()
                            : c.Child < 0 ? NodeItem(uint8_t(c.Node))
                                          : ChildItem(uint8_t(c.Node), uint8_t(c.Child));
    RightClick(item);
    EXPECT_EQ(ShownItems(*Window), c.Shown);
    // These two board settings have no letter of their own. They must be shown and hidden together
    // with miZARBootloader, so the letter t speaks for the three of them.
    EXPECT_EQ(Item("miBatteryPowered")->isVisible(), Item("miZARBootloader")->isVisible());
    EXPECT_EQ(Item("miFennickBoard")->isVisible(), Item("miZARBootloader")->isVisible());
}

// Child has T without t: the settings submenu is offered there, but not its three board settings.
// SystemChild lacks X, so child 255 of node 0 cannot be deleted from the menu. The closing lambda
// turns Name into part of the test name, so names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Items, NodeMenuPopup,
                         ::testing::Values(TPopupCase{"Root", -1, -1, "GEAH"},
                                           TPopupCase{"Gateway", 0, -1, "IRGEH"},
                                           TPopupCase{"Broadcast", 255, -1, "IGEH"},
                                           TPopupCase{"OrdinaryNode", 7, -1, "IFRGEDSTtBPH"},
                                           TPopupCase{"Child", 7, 1, "IRGEXTPHCc"},
                                           TPopupCase{"SystemChild", 0, 255, "IRGEXHCc"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(NodeMenuTest, SettingsItemsAreCheckedFromTheNodeOnly) {
    Node(7)->Battery = true;
    Node(7)->Fennick = true;
    RightClick(NodeItem(7));
    EXPECT_FALSE(Item("miZARBootloader")->isChecked());
    EXPECT_TRUE(Item("miBatteryPowered")->isChecked());
    EXPECT_TRUE(Item("miFennickBoard")->isChecked());

    // The model now disagrees with the menu on purpose. If opening the menu on a child refreshed
    // the marks, the check below would find the battery item unchecked.
    Node(7)->Battery = false;
    RightClick(ChildItem(7, 1));
    EXPECT_TRUE(Item("miBatteryPowered")->isChecked()) << "a child selection leaves the marks alone";
}

// The item as the opened menu draws it.
QImage DrawnItem(QMenu* menu, QAction* item) {
    // The menu has to be shown before it is measured, since actionGeometry depends on its layout.
    // popup returns at once, so events are run until the menu is really visible.
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(RunUntil([menu] { return menu->isVisible(); }, 5000));
    // Just the item's own rectangle is grabbed, so changes elsewhere in the menu do not count.
    // Converting to RGB32 gives both pictures the same opaque format for the pixel comparison.
    const QImage drawn =
        menu->grab(menu->actionGeometry(item)).toImage().convertToFormat(QImage::Format_RGB32);
    menu->hide();
    return drawn;
}

// Pixels that differ plainly, as an eye tells them apart at a glance.
int PlainlyDifferentPixels(const QImage& a, const QImage& b) {
    // A size mismatch is reported but does not end the function, so the loops below stop at the
    // smaller height and width to keep pixel() within both images.
    EXPECT_EQ(a.size(), b.size());
    int pixels = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The comparison yields 0 or 1, which is added to the count. The largest channel
            // difference decides: (255,255,255) against (150,200,250) differs by 105, 55 and 5, so
            // it counts; a largest difference of exactly 96 does not.
            pixels += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))}) > 96;
        }
    return pixels;
}

// Draws the same item twice, unchecked and checked, and demands at least 40 plainly different
// pixels, so that a mark too faint to notice fails although isChecked is right.
TEST_F(NodeMenuTest, ACheckedSettingsItemLooksPlainlyDifferentFromAnUncheckedOne) {
    QMenu* settings = Menu("miSettings");
    RightClick(NodeItem(7));
    ASSERT_FALSE(Item("miBatteryPowered")->isChecked());
    const QImage off = DrawnItem(settings, Item("miBatteryPowered"));
    Node(7)->Battery = true;
    // The menu must be opened on the node again, as that is what carries the changed Battery flag
    // over to the check mark.
    RightClick(NodeItem(7));
    ASSERT_TRUE(Item("miBatteryPowered")->isChecked());
    const QImage on = DrawnItem(settings, Item("miBatteryPowered"));
    EXPECT_GE(PlainlyDifferentPixels(off, on), 40);
}

TEST_F(NodeMenuTest, NodesGridOffersTheMenuForTheClickedRow) {
    TStringGrid* grid = NodesGrid();
    // Column 6 holds one number for node and child: 7 * 256 + 1 = 1793. SetUp has created that
    // row, and the search relies on it being there.
    int row = 0;
    while (Cell("sgNodes", row, 6) != "1793") // node 7, child 1
        ++row;
    grid->selectRow(row); // as a click selects it
    // selectRow moves the highlight without a mouse click, so the click handler is called by hand.
    // The menu request follows it because the menu works on the selection the handler makes.
    Window->sgNodesClick();
    emit grid->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(Menu("pumNodes")->isVisible());
    Menu("pumNodes")->hide();
    // The same letters as for this child in the tree, plus V for the grid export, which none of
    // the tree cases shows.
    EXPECT_EQ(ShownItems(*Window), "IRGEXTPHCcV");

    // Deleting through the menu proves that the grid row chose sensor 1 of node 7 itself, and not
    // merely the right set of items.
    Item("miDeleteSensor")->trigger();
    EXPECT_EQ(Node(7)->FindSensor(1), nullptr);
}

TEST_F(NodeMenuTest, MouseClicksInTheNodesGridSelectARowOrClearTheSelection) {
    TStringGrid* grid = NodesGrid();
    // The grid's page must be in front and laid out before positions mean anything. The wait ends
    // once y = 5 falls into row 0, which also shows that there is a row to click.
    Pages()->setCurrentWidget(Control<QWidget>(*Window, "tsNodes"));
    ASSERT_TRUE(WaitFor([grid] { return grid->isVisible() && grid->rowAt(5) == 0; }));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 2)).center());
    ASSERT_NE(Window->SelectedNode(), nullptr);
    // Kept for the end of the test: clearing the selection must leave this text as it is.
    const QString node = Control<QLineEdit>(*Window, "edDestNode")->text();
    EXPECT_EQ(node.toInt(), Window->SelectedNode()->ID);

    // Three pixels above the bottom edge of the viewport, a spot meant to lie under the last row.
    // A click there hits no cell and must clear both the node and the sensor selection.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(5, grid->viewport()->height() - 3));
    EXPECT_EQ(Window->SelectedNode(), nullptr) << "a click below the rows";
    EXPECT_EQ(Window->SelectedSensor(), nullptr);
    EXPECT_EQ(Control<QLineEdit>(*Window, "edDestNode")->text(), node) << "the fields keep their texts";
}

TEST_F(NodeMenuTest, RightClickInTheNodesGridActsOnTheRowItHighlights) {
    TStringGrid* grid = NodesGrid();
    Pages()->setCurrentWidget(Control<QWidget>(*Window, "tsNodes"));
    ASSERT_TRUE(WaitFor([grid] { return grid->isVisible() && grid->rowAt(5) == 0; }));
    const auto rowCentre = [grid](int row) {
        return grid->visualRect(grid->model()->index(row, 2)).center();
    };
    // Row 0 is selected first, so that the right click on row 1 has a selection to change. The
    // ASSERT_NE below confirms that row 1's sensor is not the chosen one yet.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(0));
    const TNodesRow& second = GridModel<TNodesGridModel>(*Window, "sgNodes").Entry(1);
    ASSERT_NE(Window->SelectedSensor(), Node(second.NodeID)->FindSensor(second.SensorID));

    // The menu request is emitted between press and release, so the row must already be selected
    // by the press. A selection made on release would leave the menu acting on row 0.
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, rowCentre(1));
    emit grid->customContextMenuRequested(rowCentre(1));
    ASSERT_TRUE(Menu("pumNodes")->isVisible());
    Menu("pumNodes")->hide();
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, rowCentre(1));
    EXPECT_EQ(Window->SelectedNode(), Node(second.NodeID));
    EXPECT_EQ(Window->SelectedSensor(), Node(second.NodeID)->FindSensor(second.SensorID));
}

// Handlers are bound, and tests reach controls, by these names: each must name exactly one object.
TEST_F(NodeMenuTest, MenusAndSendPanelControlsCarryTheirNames) {
    // findChildren searches the whole object tree below the window, so a count of 0 means a
    // missing name and 2 or more a duplicate. QObject is asked for because the list mixes actions,
    // menus and widgets.
    const char* const names[] = {
        "pumNodes",
        "miInfo",
        "miFirmware",
        "miRebootNode",
        "miRegistration",
        "miRegistrationTrue",
        "miRegistrationFalse",
        "miDebugMessage",
        "miDebugFrequency",
        "miDebugVoltage",
        "miDebugFreeMemory",
        "miDebugRoutingTable",
        "miDebugClearEEPROM",
        "miAddNode",
        "MenuItem2",
        "miAddNodeFixID",
        "miDeleteNode",
        "miAddSensor",
        "miDeleteSensor",
        "miSettings",
        "miZARBootloader",
        "miBatteryPowered",
        "miFennickBoard",
        "miBootloaderCommands",
        "miClearEEPROM",
        "miReassignID",
        "miReassignParentID",
        "miRequestPresentation",
        "miHeartbeat",
        "pumRouting",
        "miRouteReboot",
        "miClearRoutingTable",
        "miRoutingRefresh",
        "pnlSendMsg",
        "edDestNode",
        "edDestSensor",
        "lbMsgType",
        "cbMsgType",
        "lbMsgSubType",
        "cbMsgSubType",
        "cbACK",
        "edPayload",
        "lnMsgTrigger",
        "cbSendMode",
        "btSend",
        "pumInputGrid",
        "MenuItem1",
        "pumFilterGrid",
        "MenuItem4",
        "pumZarnetDebug",
        "MenuItem11",
        "pumZARControllerDebug",
        "miClearDebugMemo",
        "tvNodes",
        "tvRouting",
        "pcMessages",
        "sgInput",
        "sgNodes",
        "sgFilterNode",
        "sgZarnetNode",
        "sgZARControllerDebug",
        "cbFilterNode",
        "tbMain",
        "sbMain",
    };
    for (const char* name : names)
        EXPECT_EQ(Window->findChildren<QObject*>(QLatin1String(name)).size(), 1) << name;
}

// Item is the object name of the menu action, and Line the complete line that triggering it on
// node 7 must send.
struct TWireCase {
    const char* Name;
    const char* Item;
    const char* Line;
};

// A case prints as its name.
void PrintTo(const TWireCase& c, std::ostream* out) {
    *out << c.Name;
}

class NodeCommandWire : public NodeMenuTest, public ::testing::WithParamInterface<TWireCase> {};

// The whole list is compared with a list of one line, so a command that sends its line twice, or
// another line besides, fails as well.
TEST_P(NodeCommandWire, SendsItsLine) {
    Command(NodeItem(7), Item(GetParam().Item));
    EXPECT_EQ(TakeWire(), TLines{GetParam().Line});
}

// The commands are addressed to child 0 of node 7. The five debug items share type 28 and differ
// just in their payload letter, while the two registration items share type 27 with payload 1 or
// 0. The heartbeat's payload is empty, so its line ends in the semicolon.
INSTANTIATE_TEST_SUITE_P(
    Commands, NodeCommandWire,
    ::testing::Values(TWireCase{"Reboot", "miRebootNode", "7;0;3;0;13;0"},
                      TWireCase{"RegistrationTrue", "miRegistrationTrue", "7;0;3;0;27;1"},
                      TWireCase{"RegistrationFalse", "miRegistrationFalse", "7;0;3;0;27;0"},
                      TWireCase{"DebugFrequency", "miDebugFrequency", "7;0;3;0;28;F"},
                      TWireCase{"DebugVoltage", "miDebugVoltage", "7;0;3;0;28;V"},
                      TWireCase{"DebugFreeMemory", "miDebugFreeMemory", "7;0;3;0;28;M"},
                      TWireCase{"DebugRoutingTable", "miDebugRoutingTable", "7;0;3;0;28;R"},
                      TWireCase{"DebugClearEEPROM", "miDebugClearEEPROM", "7;0;3;0;28;E"},
                      TWireCase{"RequestPresentation", "miRequestPresentation", "7;0;3;0;19;0"},
                      TWireCase{"RequestHeartbeat", "miHeartbeat", "7;0;3;0;18;"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The root offers the registration, debug and heartbeat entries too, as its popup case GEAH shows,
// yet it stands for no node. Triggering them must send nothing, and miDeleteNode must not fall
// back on node 7.
TEST_F(NodeMenuTest, CommandsWithoutASelectedNodeDoNothing) {
    RightClick(RootItem());
    for (QAction* item : {Item("miRebootNode"), Item("miRegistrationTrue"), Item("miDebugVoltage"),
                          Item("miRequestPresentation"), Item("miHeartbeat"), Item("miDeleteNode"),
                          Item("miClearEEPROM"), Item("miZARBootloader")})
        item->trigger();
    EXPECT_EQ(TakeWire(), TLines{});
    EXPECT_NE(Node(7), nullptr);
}

TEST_F(NodeMenuTest, RebootClearsTheNodesDisplayAndItsState) {
    // Both counts are asserted up front, as the zeros expected after the reboot would prove
    // nothing if the display had been empty before.
    ASSERT_EQ(NodeItem(7)->childCount(), 2);
    ASSERT_EQ(NodesGridRows(7), 2);
    // Opened on the child so that a sensor is selected as well as its node. The reboot line still
    // goes to child 0, and the test can watch the sensor selection disappear while the node's
    // survives.
    RightClick(ChildItem(7, 1));
    Item("miRebootNode")->trigger();

    EXPECT_EQ(TakeWire(), TLines{"7;0;3;0;13;0"});
    EXPECT_EQ(NodeItem(7)->childCount(), 0);
    EXPECT_FALSE(NodeItem(7)->isExpanded());
    EXPECT_EQ(NodesGridRows(7), 0);
    EXPECT_TRUE(Node(7)->Sensors.empty());
    EXPECT_TRUE(Node(7)->Sketch.empty());
    // The destroyed child is no longer selected; the node still is.
    EXPECT_EQ(Window->SelectedSensor(), nullptr);
    EXPECT_EQ(Window->SelectedNode(), Node(7));
    EXPECT_EQ(Control<QLineEdit>(*Window, "edDestSensor")->text(), "NA");
    EXPECT_EQ(NodeTree()->currentItem(), NodeItem(7)) << "the highlight agrees with the send panel";
    // With no sensor selected this must do nothing. Deleting a selected sensor leaves btSend
    // disabled, so a button that is still enabled shows that the handler stopped early.
    Item("miDeleteSensor")->trigger();
    EXPECT_TRUE(Control<QPushButton>(*Window, "btSend")->isEnabled());
}

// IDs 0, 1, 2 and 7 are taken, so the new node gets 3: the first gap counts, not the highest ID
// plus one.
TEST_F(NodeMenuTest, AddNodeTakesTheNextFreeID) {
    Receive("1;255;3;0;11;One");
    Receive("2;255;3;0;11;Two");
    Command(RootItem(), Item("MenuItem2"));

    ASSERT_NE(Node(3), nullptr);
    EXPECT_EQ(Node(3)->Sketch, "Dummy node");
    // The trailing space belongs to the expected text.
    EXPECT_EQ(NodeItem(3)->text(0), "3 - Dummy node ");
    EXPECT_EQ(NodeItem(3)->parent(), RootItem());
    EXPECT_NE(RoutingItem(3), nullptr);
    EXPECT_TRUE(Logged("NODE New node discovered, node id=3"));
    // Adding a node is local to the program, so nothing may go out.
    EXPECT_EQ(TakeWire(), TLines{});
}

TEST_F(NodeMenuTest, AddNodeWithAnEnteredID) {
    AnswerID(42);
    Command(RootItem(), Item("miAddNodeFixID"));
    // The fields are the caption, the lowest and highest ID accepted, and the value offered. ID 1
    // is offered because no node has it yet.
    EXPECT_EQ(AskedID, (TAskedID{"New Node: ID", 1, 254, 1}));
    ASSERT_NE(Node(42), nullptr);
    EXPECT_EQ(NodeItem(42)->text(0), "42 - Dummy node ");

    // The count is taken after node 42 was added. Neither the cancelled dialog, which answers
    // nullopt, nor the taken ID 7 may change it.
    const size_t nodes = Window->Core().Nodes.size();
    AnswerID(std::nullopt);
    Command(RootItem(), Item("miAddNodeFixID"));
    EXPECT_EQ(Window->Core().Nodes.size(), nodes) << "closed without confirming";

    AnswerID(7);
    Command(RootItem(), Item("miAddNodeFixID"));
    EXPECT_EQ(Window->Core().Nodes.size(), nodes) << "a taken ID";
    EXPECT_TRUE(Logged("ERROR Node 7 exists already."));
    // The sketch name shows that the existing node was left as it was and not turned into a dummy.
    EXPECT_EQ(Node(7)->Sketch, "Temp");
}

TEST_F(NodeMenuTest, DeleteNodeTakesItsRoutingSubtreeAndEveryReference) {
    Receive("5;255;3;0;6;7"); // node 5 reports node 7 as its parent
    ASSERT_EQ(RoutingItem(5)->parent(), RoutingItem(7));
    // Needed just for handing the node to the information window below. The pointer must not be
    // used once the node has been deleted.
    TNode* seven = Node(7);
    TakeWire();
    QComboBox* filter = Control<QComboBox>(*Window, "cbFilterNode");
    // From here to the command, node 7 is put wherever the window can hold on to it: the filter
    // box, the routing menu and the information window. The checks after the deletion then find
    // each of these places emptied.
    filter->setCurrentIndex(filter->findData(7));
    RoutingTree()->setCurrentItem(RoutingItem(7));
    ASSERT_TRUE(Window->pumRoutingPopup());
    Info->SetInfoNode(seven);
    Info->RefreshInfo();

    Command(NodeItem(7), Item("miDeleteNode"));

    EXPECT_EQ(Node(7), nullptr);
    EXPECT_EQ(NodeItem(7), nullptr);
    EXPECT_EQ(RoutingItem(7), nullptr);
    // Node 5 loses its routing item because that hung below node 7's, but the node itself lives on
    // in the node tree with a null Parent.
    EXPECT_EQ(RoutingItem(5), nullptr) << "routed through the deleted node";
    EXPECT_NE(NodeItem(5), nullptr);
    EXPECT_EQ(Node(5)->Parent, nullptr);
    EXPECT_EQ(NodesGridRows(7), 0);
    EXPECT_EQ(filter->findData(7), -1);
    EXPECT_EQ(filter->currentText(), "(off)");
    EXPECT_EQ(Info->InfoNode(), nullptr);
    EXPECT_EQ(Info->vledNode->rowCount(), 0);
    EXPECT_EQ(Window->RoutingNode(), nullptr);
    EXPECT_EQ(Window->SelectedNode(), nullptr);
    EXPECT_EQ(Window->SelectedSensor(), nullptr);
    EXPECT_EQ(Window->SelectedTreeItem(), nullptr);
    EXPECT_FALSE(Control<QPushButton>(*Window, "btSend")->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(*Window, "edDestNode")->text(), "NA");
    EXPECT_EQ(NodeTree()->currentItem(), nullptr) << "no item is highlighted, as no node is chosen";
    EXPECT_TRUE(NodeTree()->selectedItems().isEmpty());
    EXPECT_TRUE(RoutingTree()->selectedItems().isEmpty());

    // Nothing reaches the destroyed node afterwards.
    Receive("5;255;3;0;11;Five");
    // One item from each menu, both last opened for node 7. With their targets reset they must
    // send nothing.
    Item("miRebootNode")->trigger();
    Item("miRouteReboot")->trigger();
    EXPECT_EQ(TakeWire(), TLines{});
}

// The dialog offers the lowest child ID not in use: first 0, and once 0 and 1 are both taken, 2.
// The answer given decides, not the offer.
TEST_F(NodeMenuTest, AddSensorOffersTheLowestFreeChildID) {
    AnswerID(0);
    Command(NodeItem(7), Item("miAddSensor"));
    EXPECT_EQ(AskedID, (TAskedID{"New Sensor: ID", 0, 255, 0}));
    const TSensor* added = Node(7)->FindSensor(0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Type, 23);
    EXPECT_EQ(added->Description, "Dummy sensor");
    EXPECT_EQ(ChildItem(7, 0)->text(0), "0 - Dummy sensor");

    AnswerID(1); // an existing child is reused
    // Entering a used ID creates no second child. The count stays at 3, but sensor 1 loses its
    // description "Outdoor" to "Dummy sensor", and the log says that it was present already.
    Command(NodeItem(7), Item("miAddSensor"));
    EXPECT_EQ(AskedID.Shown, 2);
    EXPECT_EQ(Node(7)->Sensors.size(), 3u);
    EXPECT_EQ(Node(7)->FindSensor(1)->Description, "Dummy sensor");
    EXPECT_EQ(NodeItem(7)->childCount(), 3);
    EXPECT_TRUE(Logged("CHILD Child already present, node id=7, child id=1 - Dummy sensor"));

    AnswerID(std::nullopt);
    Command(NodeItem(7), Item("miAddSensor"));
    EXPECT_EQ(Node(7)->Sensors.size(), 3u);
}

// Deletion steps back from the sensor to its node: the node stays selected and highlighted, the
// child field reads NA, and sending is disabled. The node's other row and child item must survive,
// hence the counts of 1.
TEST_F(NodeMenuTest, DeleteSensorRemovesItsItemAndRows) {
    Command(ChildItem(7, 1), Item("miDeleteSensor"));
    EXPECT_EQ(Node(7)->FindSensor(1), nullptr);
    EXPECT_EQ(ChildItem(7, 1), nullptr);
    EXPECT_EQ(NodeItem(7)->childCount(), 1);
    EXPECT_EQ(NodesGridRows(7, 1), 0);
    EXPECT_EQ(NodesGridRows(7), 1);
    EXPECT_EQ(Window->SelectedSensor(), nullptr);
    EXPECT_EQ(Window->SelectedNode(), Node(7));
    EXPECT_FALSE(Control<QPushButton>(*Window, "btSend")->isEnabled());
    // The node stays chosen: its item is highlighted, its ID in the send panel.
    EXPECT_EQ(NodeTree()->currentItem(), NodeItem(7));
    EXPECT_EQ(Window->SelectedTreeItem(), NodeItem(7));
    EXPECT_EQ(Control<QLineEdit>(*Window, "edDestNode")->text(), "7");
    EXPECT_EQ(Control<QLineEdit>(*Window, "edDestSensor")->text(), "NA");
}

TEST_F(NodeMenuTest, DeleteSensorDropsMessagesHeldForIt) {
    TNode* node = Node(7);
    // Queued straight in the core, so that a message is waiting for sensor 1 without having to set
    // up the send panel.
    Window->Core().QueueMessage(1, node, node->FindSensor(1), C_SET, false, 2, "1");
    ASSERT_EQ(Window->Core().Triggers.size(), 1u);
    Command(ChildItem(7, 1), Item("miDeleteSensor"));
    EXPECT_TRUE(Window->Core().Triggers.empty());
    // A new line from node 7 after the deletion: it must not bring out a message meant for the
    // sensor that is gone.
    Receive("7;255;3;0;0;90");
    EXPECT_EQ(TakeWire(), TLines{});
}

TEST_F(NodeMenuTest, BoardSettingsExcludeEachOther) {
    Node(7)->Fennick = true;
    // Writing the flag on the model alone does not redraw the tree, so the window is told before
    // the picture is checked.
    Window->ShowNodeChanged(Node(7));
    ASSERT_EQ(TNodeTree::ItemImage(NodeItem(7)), 33);

    // Switching one board type on switches the other off. The picture follows the flags: 33 with
    // Fennick, 5 with ZARBootloader, and 34 once Battery is added to ZARBootloader.
    Command(NodeItem(7), Item("miZARBootloader"));
    EXPECT_TRUE(Node(7)->ZARBootloader);
    EXPECT_FALSE(Node(7)->Fennick);
    EXPECT_EQ(TNodeTree::ItemImage(NodeItem(7)), 5);
    EXPECT_TRUE(Logged("CLICK Board with ZARBootloader=TRUE"));

    Command(NodeItem(7), Item("miBatteryPowered"));
    EXPECT_TRUE(Node(7)->Battery);
    EXPECT_EQ(TNodeTree::ItemImage(NodeItem(7)), 34);
    EXPECT_TRUE(Logged("CLICK Battery powered=TRUE"));

    Command(NodeItem(7), Item("miFennickBoard"));
    EXPECT_TRUE(Node(7)->Fennick);
    EXPECT_FALSE(Node(7)->ZARBootloader);
    EXPECT_TRUE(Logged("CLICK Fennick board=TRUE"));

    // The second trigger of the same item switches the flag off again, and the log line tells
    // FALSE.
    Command(NodeItem(7), Item("miFennickBoard"));
    EXPECT_FALSE(Node(7)->Fennick);
    EXPECT_TRUE(Logged("CLICK Fennick board=FALSE"));
    EXPECT_EQ(TakeWire(), TLines{});
}

// The erase itself is not sent. It is recorded in the two pending flags, and the one line that
// goes out is the reboot, which also empties the node's display.
TEST_F(NodeMenuTest, ClearEEPROMRebootsWithTheBootloaderFlag) {
    Node(7)->ZARBootloader = true;
    Command(NodeItem(7), Item("miClearEEPROM"));
    EXPECT_TRUE(Logged("CLICK Clear EEPROM of node 7"));
    EXPECT_TRUE(Node(7)->ClearEEPROMPending);
    EXPECT_TRUE(Node(7)->BootloaderCommandsPending);
    EXPECT_EQ(NodeItem(7)->childCount(), 0);
    EXPECT_EQ(TakeWire(), TLines{"7;0;3;0;13;0"});
}

TEST_F(NodeMenuTest, ReassignIDOnlyWhenTheValueChanges) {
    Node(7)->ZARBootloader = true;
    AnswerID(7);
    Command(NodeItem(7), Item("miReassignID"));
    // The dialog starts at the node's present ID, so confirming it unchanged answers 7. That must
    // count as no change: no line is sent and both child items stay.
    EXPECT_EQ(AskedID, (TAskedID{"Reassign Node ID", 1, 254, 7}));
    EXPECT_EQ(TakeWire(), TLines{});
    EXPECT_EQ(NodeItem(7)->childCount(), 2);

    AnswerID(12);
    Command(NodeItem(7), Item("miReassignID"));
    EXPECT_TRUE(Logged("CLICK Reassign ID from 7 to 12"));
    // The node is still found under 7. The new ID is merely noted in NewID and marked as pending,
    // while the reboot line is addressed to the old ID.
    EXPECT_EQ(Node(7)->NewID, 12);
    EXPECT_TRUE(Node(7)->BootloaderCommandsPending);
    EXPECT_EQ(NodeItem(7)->childCount(), 0);
    EXPECT_EQ(NodesGridRows(7), 0);
    EXPECT_EQ(TakeWire(), TLines{"7;0;3;0;13;0"});
}

TEST_F(NodeMenuTest, ReassignParentStartsAtTheCurrentParent) {
    Node(7)->ZARBootloader = true;
    AnswerID(0);
    Command(NodeItem(7), Item("miReassignParentID"));
    // The range starts at 0 here, unlike that for a node's own ID, because node 0 can be a parent.
    // The current parent 0 is offered, and confirming it changes nothing.
    EXPECT_EQ(AskedID, (TAskedID{"New Parent: ID", 0, 254, 0}));
    EXPECT_EQ(TakeWire(), TLines{});

    AnswerID(3);
    Command(NodeItem(7), Item("miReassignParentID"));
    EXPECT_TRUE(Logged("CLICK Reassign parent ID of node 7 from 0 to 3"));
    EXPECT_EQ(Node(7)->NewParentID, 3);
    EXPECT_EQ(TakeWire(), TLines{"7;0;3;0;13;0"});
}

TEST_F(NodeMenuTest, FirmwareMenuListsTheImages) {
    const QList<QAction*> items = Menu("miFirmware")->actions();
    // "None", a separator and the two images. An image's place in the menu is therefore its place
    // in the repository plus 2, which the tests below use when they trigger items 2 and 3.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "None");
    // QIcon has no equality operator, so the cache keys are compared. Copies of one icon share the
    // key.
    EXPECT_EQ(items[0]->icon().cacheKey(), Window->Images().Icon(40).cacheKey());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "2.5 - Blink");
    EXPECT_EQ(items[2]->icon().cacheKey(), Window->Images().Icon(41).cacheKey()) << "dated today";
    EXPECT_EQ(items[3]->text(), "10.1 - Sensor");
    EXPECT_EQ(items[3]->icon().cacheKey(), Window->Images().Icon(42).cacheKey());
    for (const QAction* item : items)
        EXPECT_FALSE(item->isCheckable());
}

// This board type needs no reboot and no question: choosing an image stores it and sends the offer
// in the same step.
TEST_F(NodeMenuTest, FirmwareOnAFennickBoardIsAssignedAndOfferedAtOnce) {
    Node(7)->Fennick = true;
    RightClick(NodeItem(7));
    Menu("miFirmware")->actions()[2]->trigger();

    EXPECT_EQ(Node(7)->AssignedFirmware, Window->FirmwareRepository().Item(0));
    EXPECT_TRUE(Logged("INFO FW \"Blink\" assigned to node 7"));
    // Type 2, version 5, 8 blocks and the CRC, little-endian.
    const uint16_t crc = Window->FirmwareRepository().Item(0)->CRC;
    // Each 16-bit number is written low byte first: type 2 becomes 0200, version 5 becomes 0500
    // and 8 blocks become 0800. A CRC of 0x1A2B would end the line with 2B1A.
    EXPECT_EQ(TakeWire(), TLines{FormatPattern("7;0;4;0;1;020005000800%2.2X%2.2X", crc & 0xFF, crc >> 8)});
}

TEST_F(NodeMenuTest, FirmwareOnAZARBootloaderBoardAsksToRebootAndAssignsEitherWay) {
    Node(7)->ZARBootloader = true;
    RightClick(NodeItem(7));
    // The answer is arranged before the trigger, since the question comes up while the trigger is
    // being handled. No keeps the node running but still stores the image; Yes adds the reboot
    // line and empties the node's display.
    AnswerQuestion(QMessageBox::No);
    Menu("miFirmware")->actions()[3]->trigger();
    EXPECT_EQ(Asked, "Reboot node to initiate FW update?");
    EXPECT_EQ(Node(7)->AssignedFirmware, Window->FirmwareRepository().Item(1));
    EXPECT_EQ(TakeWire(), TLines{});

    AnswerQuestion(QMessageBox::Yes);
    Menu("miFirmware")->actions()[2]->trigger();
    EXPECT_EQ(Node(7)->AssignedFirmware, Window->FirmwareRepository().Item(0));
    EXPECT_EQ(TakeWire(), TLines{"7;0;3;0;13;0"});
    EXPECT_EQ(NodeItem(7)->childCount(), 0);
}

TEST_F(NodeMenuTest, FirmwareNoneClearsAndOtherBoardsGetNothing) {
    RightClick(NodeItem(7));
    Menu("miFirmware")->actions()[2]->trigger();
    EXPECT_EQ(Node(7)->AssignedFirmware, nullptr) << "neither Fennick nor ZARBootloader";

    // Assigned directly, because the menu has just refused to do so for a board with neither flag.
    // "None" must clear the assignment even on such a board.
    Node(7)->AssignedFirmware = Window->FirmwareRepository().Item(0);
    Menu("miFirmware")->actions()[0]->trigger();
    EXPECT_EQ(Node(7)->AssignedFirmware, nullptr);
    EXPECT_TRUE(Logged("INFO FW assignment cleared from node 7"));
}

TEST_F(NodeMenuTest, ReloadClearsEveryAssignmentAndRebuildsTheMenu) {
    ASSERT_TRUE(Item("tbReloadRepository")->isEnabled());
    Node(7)->AssignedFirmware = Window->FirmwareRepository().Item(1);
    // Replaces the two images by a single one of type 3, version 1. The rebuilt menu then has
    // three entries, "None", the separator and "3.1 - Other", which proves that the old images
    // were removed and not just added to.
    WriteTo(Dir.filePath("Firmware/firmware_config.csv"), "type,name,version,file\n3,Other,1,blink.hex\n");
    Item("tbReloadRepository")->trigger();

    EXPECT_EQ(Node(7)->AssignedFirmware, nullptr);
    const QList<QAction*> items = Menu("miFirmware")->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2]->text(), "3.1 - Other");
}

TEST_F(NodeMenuTest, InfoShowsTheNodeAndClicksRefreshItWhileHidden) {
    Command(NodeItem(7), Item("miInfo"));
    EXPECT_TRUE(Info->isVisible());
    EXPECT_EQ(Info->windowTitle(), "Node 7");
    Info->hide();

    // Setting the current item is not a click, so the handler is called by hand. The window must
    // follow to node 0 without coming back into view.
    NodeTree()->setCurrentItem(NodeItem(0));
    Window->tvNodesClick();
    EXPECT_EQ(Info->windowTitle(), "Node 0");
    EXPECT_FALSE(Info->isVisible());
}

TEST_F(NodeMenuTest, ADoubleClickOnANodeOrSensorOpensTheInformationWindowAboveTheMainWindow) {
    NodeTree()->expandAll();
    // A failing ASSERT inside the lambda leaves the lambda, not the test, so the expectations
    // after the call still run.
    const auto doubleClick = [this](QTreeWidgetItem* item) {
        // The item has to be scrolled into the viewport before its rectangle is read, or the
        // clicks could land outside it. The wait then makes sure the item really lies under that
        // point.
        NodeTree()->scrollToItem(item);
        const QPoint centre = NodeTree()->visualItemRect(item).center();
        ASSERT_TRUE(WaitFor([&] { return NodeTree()->itemAt(centre) == item; }));
        // A user's double click: a click, then a second press the system reports as a double click.
        QTest::mouseClick(NodeTree()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(NodeTree()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(NodeTree()->viewport(), Qt::LeftButton, {}, centre);
    };
    doubleClick(RootItem());
    EXPECT_FALSE(Info->isVisible()) << "the root is no node";

    for (QTreeWidgetItem* item : {NodeItem(0), ChildItem(7, 1)}) {
        SCOPED_TRACE(item->text(0).toStdString());
        // Hidden before each round, so that being visible afterwards is owed to this double click
        // and not to the previous one.
        Info->hide();
        doubleClick(item);
        EXPECT_TRUE(Info->isVisible());
        EXPECT_EQ(Window->SelectedTreeItem(), item);
        // A widget has a window handle only once its native window exists, so this is checked
        // before the handle is used. The transient parent is what tells the window system to keep
        // the information window above the main one.
        ASSERT_NE(Info->windowHandle(), nullptr);
        EXPECT_EQ(Info->windowHandle()->transientParent(), Window->windowHandle());
    }
    // The last item was child 1 of node 7, so a sensor opens the window of the node it belongs to.
    EXPECT_EQ(Info->windowTitle(), "Node 7");
    // The tree was fully expanded at the start. Qt's default folds an expanded item on a double
    // click, which would hide the children just when the user asks about the node.
    EXPECT_TRUE(NodeItem(0)->isExpanded()) << "a double click does not fold the node";
}

TEST_F(NodeMenuTest, RoutingMenuOpensOnlyForASelectedItem) {
    RoutingTree()->clearSelection();
    EXPECT_FALSE(Window->pumRoutingPopup());

    // The menu does open for node 255, but its reboot item is disabled. Selecting node 7 next
    // shows that the item is enabled again and does not stay off.
    RoutingTree()->setCurrentItem(RoutingItem(255));
    ASSERT_TRUE(Window->pumRoutingPopup());
    EXPECT_EQ(Window->RoutingNode(), Node(255));
    EXPECT_FALSE(Item("miRouteReboot")->isEnabled());

    RoutingTree()->setCurrentItem(RoutingItem(7));
    ASSERT_TRUE(Window->pumRoutingPopup());
    EXPECT_EQ(Window->RoutingNode(), Node(7));
    EXPECT_TRUE(Item("miRouteReboot")->isEnabled());
}

TEST_F(NodeMenuTest, RoutingCommands) {
    RoutingTree()->setCurrentItem(RoutingItem(7));
    // Opening the popup is what stores the routing node for the commands, so it must come before
    // the triggers. Changing the tree's current item alone is not relied on.
    ASSERT_TRUE(Window->pumRoutingPopup());
    Item("miClearRoutingTable")->trigger();
    EXPECT_EQ(TakeWire(), TLines{"7;0;3;0;10;C"});

    Item("miRoutingRefresh")->trigger();
    // The refresh goes to node 255, child 255, and not to the node the menu was opened for.
    EXPECT_EQ(TakeWire(), TLines{"255;255;3;0;20;0"});

    Item("miRouteReboot")->trigger();
    EXPECT_EQ(TakeWire(), TLines{"7;0;3;0;13;0"});
    EXPECT_EQ(NodeItem(7)->childCount(), 0);
    EXPECT_EQ(NodesGridRows(7), 0);
}

} // namespace

namespace {

// Grids and trees know nodes and sensors by ID: objects destroyed without a word to the window,
// and then a node deleted through its menu, leave nothing a repaint could reach (the sanitizer
// stage runs this too).
TEST_F(NodeMenuTest, DestroyedObjectsLeaveNothingBehindThatARepaintReaches) {
    // The nodes page is brought to the front and the tree expanded so that the grabs below really
    // paint the grid's rows and the child items.
    Pages()->setCurrentWidget(Control<QWidget>(*Window, "tsNodes"));
    NodeTree()->expandAll();
    const int rows = Rows("sgNodes");
    ASSERT_EQ(NodesGridRows(7, 1), 1);

    // Goes past the window: the sensors are destroyed in the core while the grid keeps its rows
    // for them.
    Window->Core().ClearSensors(Node(7));
    // grab paints the window at once, without waiting for the event loop, so a painting path that
    // followed a stale pointer would run right here. The picture itself is not needed.
    static_cast<void>(Window->grab());
    EXPECT_EQ(Rows("sgNodes"), rows) << "the rows stay until the window is told";
    int row = 0;
    while (Cell("sgNodes", row, 6) != "1793") // node 7, child 1
        ++row;
    // The delegate is asked directly for the row of the destroyed sensor. It must get by without
    // the object and answer with plain white.
    EXPECT_EQ(TNodesDelegate::Background(QStyleOptionViewItem(), NodesGrid()->model()->index(row, 0)),
              QColor(Qt::white))
        << "a sensor that is gone was never heard";

    Command(NodeItem(7), Item("miDeleteNode"));
    static_cast<void>(Window->grab());
    EXPECT_EQ(NodesGridRows(7), 0);
    EXPECT_EQ(NodeItem(7), nullptr);
    EXPECT_EQ(ChildItem(7, 1), nullptr);
    // The ID is used again after the deletion. The new row must belong to a newly made node and
    // sensor, and painting it must work as well.
    Receive("7;1;1;0;0;back");
    static_cast<void>(Window->grab());
    EXPECT_EQ(NodesGridRows(7, 1), 1) << "the node comes back as a new one";
}

} // namespace
