/*
 * Feeds protocol lines to the main window and checks what its four traffic grids then hold:
 * messages, nodes, the chosen node's traffic and the debug grid for parsed gateway logs. Receive
 * brings a line in as if it came from the gateway, while Send pushes a message through the core's
 * queue, so both directions end as grid rows. The tests read the rows from the grid models and ask
 * the paint delegates for colours directly. Open has to come first, since the helpers work on the
 * window it creates. The fixture's fixed clock makes time stamps and row ages exact.
 */
#include "core/uTypeTables.h"
#include "uWindowFixture.h"

#include <QComboBox>
#include <QImage>
#include <QStyleOptionViewItem>
#include <QTabWidget>

namespace {

// A gateway log message: node 0, child 255, internal command 3, type 9. Its payload describes
// another message, which the debug grid takes apart into columns.
const char* const LogLine = "0;255;3;0;9;read: 1-1-0 s=255,c=3,t=6,pt=1,l=1,sg=0:0";

// Builds the one part of the option these tests vary, the selection state, so a delegate's
// Background can be asked for a colour without painting.
QStyleOptionViewItem Option(bool selected) {
    QStyleOptionViewItem option;
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    return option;
}

class GridTest : public WindowTest {
protected:
    // A set message through the send queue, as the send panel sends it.
    void Send(uint8_t node, uint8_t child, const std::string& payload) {
        // Node and child must already be known to the core, because the sensor is looked up
        // through the node found here. Tests therefore receive a line from that child first.
        TNode* target = Window->Zarnet->FindNode(node);
        Window->Zarnet->QueueMessage(0, target, target->FindSensor(child), C_SET, false, 2, payload);
        // Flushing here lets the caller read the TX row as soon as Send returns.
        Window->Zarnet->FlushQueue();
    }

    void SelectFilterNode(int id) {
        // The box is searched by the node id stored with the entry, not by its text. An id that is
        // not listed gives index -1, which leaves no entry chosen. The assertion below ends this
        // helper, but not the test that called it.
        Window->cbFilterNode->setCurrentIndex(Window->cbFilterNode->findData(id));
        ASSERT_NE(Window->FilterNode(), nullptr);
    }
};

} // namespace

TEST_F(GridTest, MessagesGridKeepsItsRowsWhileScrollingIsOffAndTrimsWhenOn) {
    TfrmMain& w = Open();
    w.tbScrolling->setChecked(false);
    // 600 is well above the 499 rows that remain once trimming applies, so a trim at this point
    // would show in the count.
    for (int i = 0; i < 600; ++i)
        Receive("3;1;1;0;0;" + std::to_string(i));
    const TGridModel* messages = w.sgInput->Model();
    EXPECT_EQ(messages->RowCount(), 600);
    EXPECT_EQ(w.sgInput->CurrentRow(), -1) << "the view stays where it is";

    w.tbScrolling->setChecked(true);
    // The trim is checked after the next message: 600 rows plus this one go down to 499, so 102
    // leave and the new row stands last, at index 498.
    Receive("3;1;1;0;0;newest");
    EXPECT_EQ(messages->RowCount(), 499);
    EXPECT_EQ(messages->Cell(498, 8).toStdString(), "newest");
    EXPECT_EQ(w.sgInput->CurrentRow(), 498);
    // The model's current row is set at once, but the view may catch up later on a busy grid, so
    // its index is waited for.
    EXPECT_TRUE(WaitFor([&] { return w.sgInput->currentIndex().row() == 498; })) << "the view follows";
    EXPECT_TRUE(w.sgInput->selectionModel()->isRowSelected(498));
}

TEST_F(GridTest, AQuietGridShowsANewRowAtOnce) {
    TfrmMain& w = Open();
    Receive("3;1;1;0;0;21.5");
    EXPECT_EQ(w.sgInput->CurrentRow(), 0);
    // Read without WaitFor on purpose: after a single message the view must already stand on the
    // new row.
    EXPECT_EQ(w.sgInput->currentIndex().row(), 0) << "no refresh to wait for";
    const QImage picture = w.sgInput->grab().toImage();
    const QRect cell = w.sgInput->visualRect(w.sgInput->Model()->index(0, 8));
    // visualRect answers in viewport coordinates, while the grabbed picture covers the whole grid
    // with frame and headers. Without the mapping the pixel would be taken from the wrong place.
    const QPoint inside = w.sgInput->viewport()->mapTo(w.sgInput, cell.center());
    EXPECT_NE(picture.pixelColor(inside), QColor(Qt::black)) << "the grid was painted";
}

TEST_F(GridTest, ZarnetDebugGridTrimsEvenWhileScrollingIsOff) {
    TfrmMain& w = Open();
    w.pcMessages->setTabVisible(w.pcMessages->indexOf(w.tsZarnetDebug), true);
    w.tbScrolling->setChecked(false);
    // 510 lines exceed the limit by 11. Unlike the messages grid, this one is cut to 499 with
    // scrolling off, while its current row stays at -1.
    for (int i = 0; i < 510; ++i)
        Receive(LogLine);
    const TGridModel* debug = w.sgZarnetNode->Model();
    EXPECT_EQ(debug->RowCount(), 499);
    EXPECT_EQ(w.sgZarnetNode->CurrentRow(), -1);
    // The last row carries the current message counter, so it is the newest one. Its other cells
    // come from the logged text: s=255 reads INTERNAL, c=3 C_INTERNAL, t=6 I_CONFIG, and pt=1 and
    // l=1 give the payload type and length.
    EXPECT_EQ(Row(debug, 498), (std::vector<std::string>{std::to_string(w.Zarnet->MsgCounter),
                                                         GridTimestamp(FixedNow).toStdString(), "RX", "1",
                                                         "1", "", "0", "INTERNAL", "C_INTERNAL", "I_CONFIG",
                                                         PayloadTypeName(1), "1", "NO", "", "0"}));
    w.MenuItem11Click();
    EXPECT_EQ(debug->RowCount(), 0);
}

TEST_F(GridTest, FilterLogHoldsLogMessagesBackFromMessagesAndNodesOnly) {
    TfrmMain& w = Open();
    w.pcMessages->setTabVisible(w.pcMessages->indexOf(w.tsZarnetDebug), true);
    // The log line comes from node 0, so that node must be chosen for the filter grid to take it.
    SelectFilterNode(0);
    Receive(LogLine);
    EXPECT_EQ(w.sgInput->Model()->RowCount(), 0);
    EXPECT_EQ(w.sgNodes->Model()->RowCount(), 0);
    EXPECT_EQ(w.sgFilterNode->Model()->RowCount(), 1);
    EXPECT_EQ(w.sgZarnetNode->Model()->RowCount(), 1);

    // The setting is changed on the running window and applies to the next message; the line held
    // back earlier does not appear afterwards.
    w.Settings.FilterLog = false;
    Receive(LogLine);
    EXPECT_EQ(w.sgInput->Model()->RowCount(), 1);
    EXPECT_EQ(w.sgNodes->Model()->RowCount(), 1);
}

TEST_F(GridTest, FilterNodeGridShowsOnlyTheChosenNodesTrafficBothWays) {
    TfrmMain& w = Open();
    Receive("3;1;1;0;0;a");
    Receive("4;1;1;0;0;b");
    // Messages a and b came before the choice and are not added later. Of the next three, c
    // belongs to node 3, which leaves d and e.
    SelectFilterNode(4);
    Receive("3;1;1;0;0;c");
    Receive("4;1;1;0;0;d");
    Send(4, 1, "e");
    const TGridModel* filter = w.sgFilterNode->Model();
    ASSERT_EQ(filter->RowCount(), 2);
    EXPECT_EQ(filter->Cell(0, 8).toStdString(), "d");
    EXPECT_EQ(filter->Cell(1, 2).toStdString(), "TX");
    EXPECT_EQ(filter->Cell(1, 8).toStdString(), "e");

    QStringList entries;
    for (int i = 0; i < w.cbFilterNode->count(); ++i)
        entries << w.cbFilterNode->itemText(i);
    // Discovered nodes stand behind the fixed entries, so 3 and 4 follow 255 here, unlike the
    // numeric order of the tree.
    EXPECT_EQ(entries.join('|').toStdString(), "(off)|0 - Gateway|255 - Broadcast|3|4");

    w.MenuItem4Click();
    EXPECT_EQ(filter->RowCount(), 0);
}

TEST_F(GridTest, TelegramRowTexts) {
    TfrmMain& w = Open();
    TNode* node = w.Zarnet->AddNode(9);
    TSensor* typed = node->AddSensor(2);
    typed->Type = 6; // S_TEMP
    TSensor* described = node->AddSensor(3);
    described->Type = 6;
    described->Description = "Outside";
    TSensor* untyped = node->AddSensor(4);
    TSensor* itself = node->AddSensor(255);
    node->Sketch = "Weather";

    struct TCase {
        TNode* Node;
        TSensor* Sensor;
        uint8_t Command;
        uint8_t Type;
        const char* NodeText;
        const char* SensorText;
        const char* Subtype;
    };
    // The sensor text prefers the description, then the type name, then the bare id; child 255
    // reads INTERNAL and no sensor N/A. The subtype depends on the command: type 2 is V_STATUS for
    // C_REQ but ST_FIRMWARE_REQUEST for C_STREAM, and command 7 has no subtype name.
    const TCase cases[] = {
        {node, typed, C_SET, 0, "9 - Weather", "2 - S_TEMP", "V_TEMP"},
        {node, described, C_REQ, 2, "9 - Weather", "3 - Outside", "V_STATUS"},
        {node, untyped, C_PRESENTATION, 6, "9 - Weather", "4", "S_TEMP"},
        {node, itself, C_INTERNAL, 11, "9 - Weather", "INTERNAL", "I_SKETCH_NAME"},
        {w.Zarnet->FindNode(255), nullptr, C_STREAM, 2, "BROADCAST", "N/A", "ST_FIRMWARE_REQUEST"},
        {node, typed, 7, 1, "9 - Weather", "2 - S_TEMP", "N/A"},
    };
    for (const TCase& c : cases) {
        TZARTelegram telegram;
        telegram.MsgID = 42;
        telegram.Node = c.Node;
        telegram.Sensor = c.Sensor;
        telegram.Command = c.Command;
        telegram.MsgType = c.Type;
        telegram.Ack = true;
        telegram.Payload = "p;q";
        // The row is added directly, past the core, so odd combinations such as command 7 can be
        // shown. The id 42 must come from the telegram and not from the message counter.
        w.AddTelegramRow(w.sgInput, true, true, telegram);
        const TGridModel* model = w.sgInput->Model();
        EXPECT_EQ(Row(model, model->RowCount() - 1),
                  (std::vector<std::string>{"42", GridTimestamp(FixedNow).toStdString(), "RX", c.NodeText,
                                            c.SensorText, CommandName(c.Command), "YES", c.Subtype, "p;q"}));
    }
}

TEST_F(GridTest, NodesGridIsOrderedByNodeAndSensorAndUpdatedInPlace) {
    TfrmMain& w = Open();
    Receive("2;1;1;0;0;a");
    Receive("1;5;1;0;0;b");
    Receive("1;0;1;0;0;c");
    const TGridModel* nodes = w.sgNodes->Model();
    ASSERT_EQ(nodes->RowCount(), 3);
    // The hidden order is node id * 256 + child id: 1 * 256 + 0 = 256, 1 * 256 + 5 = 261 and 2 *
    // 256 + 1 = 513. The lines arrive in the opposite order, so arrival order would fail.
    const char* const keys[] = {"256", "261", "513"};
    const char* const payloads[] = {"c", "b", "a"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(nodes->Cell(row, 6).toStdString(), keys[row]);
        EXPECT_EQ(nodes->Cell(row, 5).toStdString(), payloads[row]);
    }
    EXPECT_EQ(nodes->Row(1).Node, w.Zarnet->FindNode(1));
    EXPECT_EQ(nodes->Row(1).Sensor, w.Zarnet->FindNode(1)->FindSensor(5));

    // The same node and child give key 261 again, so row 1 is overwritten, subtype included, and
    // no fourth row appears.
    Receive("1;5;1;0;2;again");
    ASSERT_EQ(nodes->RowCount(), 3);
    EXPECT_EQ(Row(nodes, 1), (std::vector<std::string>{std::to_string(w.Zarnet->MsgCounter),
                                                       GridTimestamp(FixedNow).toStdString(), "1", "5",
                                                       "V_STATUS", "again", "261"}));

    w.RemoveSensorRows(w.Zarnet->FindNode(1)->FindSensor(5));
    EXPECT_EQ(nodes->RowCount(), 2);
    // Child 5 is already gone, so this takes the remaining row of node 1, key 256, and leaves node
    // 2 alone.
    w.RemoveNodeRows(w.Zarnet->FindNode(1));
    ASSERT_EQ(nodes->RowCount(), 1);
    EXPECT_EQ(nodes->Cell(0, 6).toStdString(), "513");
}

TEST_F(GridTest, SortKeyComparisonCountsNonNumbersAsZero) {
    EXPECT_LT(TfrmMain::sgNodesCompareCells("256", "513"), 0);
    EXPECT_EQ(TfrmMain::sgNodesCompareCells("abc", "0"), 0);
    EXPECT_GT(TfrmMain::sgNodesCompareCells("1", ""), 0);
}

TEST_F(GridTest, ReceivedSentAndSelectedRowColours) {
    TfrmMain& w = Open();
    Receive("3;1;1;0;0;rx");
    Send(3, 1, "tx");
    const TGridModel* model = w.sgInput->Model();
    ASSERT_EQ(model->RowCount(), 2);
    EXPECT_EQ(TTrafficDelegate::Background(Option(false), model->index(0, 5)),
              QApplication::palette().color(QPalette::ToolTipBase));
    // A sent row has a fixed blue, whereas a received one follows the palette. Selection overrides
    // the row's own colour.
    EXPECT_EQ(TTrafficDelegate::Background(Option(false), model->index(1, 0)), QColor(166, 202, 240));
    EXPECT_EQ(TTrafficDelegate::Background(Option(true), model->index(0, 5)), QColor(51, 153, 255));
}

TEST_F(GridTest, NodesRowShadeFollowsTheSensorsAgeAtPaintTime) {
    TfrmMain& w = Open();
    Receive("3;1;1;0;0;x");
    const QModelIndex cell = w.sgNodes->Model()->index(0, 3);
    struct TShade {
        double Seconds;
        QColor Colour;
    };
    const TShade shades[] = {{0.8, QColor(255, 255, 192)},
                             {2.0, QColor(255, 255, 224)},
                             {4.0, QColor(255, 255, 245)},
                             {10.0, Qt::white}};
    double elapsed = 0;
    for (const TShade& shade : shades) {
        // The table holds ages since the message, but the clock moves in steps: 0.8, then 1.2, 2
        // and 6 seconds. No new message arrives, so the shade has to be worked out on each call.
        AdvanceClock(shade.Seconds - elapsed);
        elapsed = shade.Seconds;
        EXPECT_EQ(TNodesDelegate::Background(Option(false), cell), shade.Colour) << shade.Seconds << " s";
    }
    EXPECT_EQ(TNodesDelegate::Background(Option(true), cell), QColor(51, 153, 255));
    // AgeShade takes milliseconds. A negative age is white, and the limits 1000, 3000 and 5000
    // still belong to the stronger shade, so 2000 falls in the second band.
    EXPECT_EQ(TNodesDelegate::AgeShade(-1), QColor(Qt::white));
    EXPECT_EQ(TNodesDelegate::AgeShade(1000), QColor(255, 255, 192));
    EXPECT_EQ(TNodesDelegate::AgeShade(3000), QColor(255, 255, 224));
    EXPECT_EQ(TNodesDelegate::AgeShade(5000), QColor(255, 255, 245));
}

TEST_F(GridTest, ClearLeavesOnlyTheTitleRow) {
    TfrmMain& w = Open();
    Receive("3;1;1;0;0;x");
    w.MenuItem1Click();
    // The titles are header data and do not count as rows, so an empty grid has a row count of 0.
    EXPECT_EQ(w.sgInput->Model()->RowCount(), 0);
    EXPECT_EQ(w.sgInput->Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              "MsgID");
}

TEST_F(GridTest, ControlBytesOfAPayloadShowAsEscapesButStayInTheCell) {
    TfrmMain& w = Open();
    // The control bytes are appended as single characters, because a zero byte inside a C string
    // literal would end the text there.
    Receive(std::string("3;255;3;0;15;") + '\x01' + '\x00' + "x");
    const TGridModel* messages = w.sgInput->Model();
    ASSERT_EQ(messages->RowCount(), 1);
    EXPECT_EQ(messages->data(messages->index(0, 8), Qt::DisplayRole).toString().toStdString(), "\\x01\\x00x");
    // Escaping happens for display only: the cell keeps three characters, while the shown text has
    // nine.
    EXPECT_EQ(messages->Cell(0, 8).size(), 3);
}
