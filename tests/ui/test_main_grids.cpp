#include "controller/uController.h"
#include "core/uTypeTables.h"
#include "uWindowFixture.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QToolTip>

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
        TNode* target = Window->Core().FindNode(node);
        Window->Core().QueueMessage(0, target, target->FindSensor(child), C_SET, false, 2, payload);
        Window->Core().FlushQueue();
    }

    void SelectFilterNode(int id) {
        QComboBox* filter = Find<QComboBox>("cbFilterNode");
        filter->setCurrentIndex(filter->findData(id));
        ASSERT_GT(filter->currentIndex(), 0);
    }

    TStringGrid* Grid(const char* name) const { return Control<TStringGrid>(*Window, name); }
};

} // namespace

TEST_F(GridTest, MessagesGridKeepsItsRowsWhileScrollingIsOffAndTrimsWhenOn) {
    Open();
    Item("tbScrolling")->trigger();
    for (int i = 0; i < 600; ++i)
        Receive("3;1;1;0;0;" + std::to_string(i));
    TStringGrid* messages = Grid("sgInput");
    EXPECT_EQ(Rows("sgInput"), 600);
    EXPECT_EQ(messages->CurrentRow(), -1) << "the view stays where it is";

    Item("tbScrolling")->trigger();
    Receive("3;1;1;0;0;newest");
    EXPECT_EQ(Rows("sgInput"), 499);
    EXPECT_EQ(Cell("sgInput", 498, 8), "newest");
    EXPECT_TRUE(WaitFor([&] { return messages->currentIndex().row() == 498; })) << "the view follows";
    EXPECT_TRUE(messages->selectionModel()->isRowSelected(498));
}

TEST_F(GridTest, AQuietGridShowsANewRowAtOnce) {
    Open();
    Receive("3;1;1;0;0;21.5");
    TStringGrid* messages = Grid("sgInput");
    EXPECT_EQ(messages->currentIndex().row(), 0) << "no refresh to wait for";
    const QImage picture = messages->grab().toImage();
    const QRect cell = messages->visualRect(messages->model()->index(0, 8));
    const QPoint inside = messages->viewport()->mapTo(messages, cell.center());
    EXPECT_NE(picture.pixelColor(inside), QColor(Qt::black)) << "the grid was painted";
}

TEST_F(GridTest, ZarnetDebugGridTrimsEvenWhileScrollingIsOff) {
    TfrmMain& w = Open();
    SetTabVisible("tsZarnetDebug", true);
    Item("tbScrolling")->trigger();
    for (int i = 0; i < 510; ++i)
        Receive(LogLine);
    EXPECT_EQ(Rows("sgZarnetNode"), 499);
    EXPECT_EQ(Grid("sgZarnetNode")->CurrentRow(), -1);
    EXPECT_EQ(Row("sgZarnetNode", 498),
              (std::vector<std::string>{
                  std::to_string(w.Core().MsgCounter), GridTimestamp(FixedNow).toStdString(), "RX", "1", "1",
                  "", "0", "INTERNAL", "C_INTERNAL", "I_CONFIG", PayloadTypeName(1), "1", "NO", "", "0"}));
    w.MenuItem11Click();
    EXPECT_EQ(Rows("sgZarnetNode"), 0);
}

TEST_F(GridTest, FilterLogHoldsLogMessagesBackFromMessagesAndNodesOnly) {
    TfrmMain& w = Open();
    SetTabVisible("tsZarnetDebug", true);
    SelectFilterNode(0);
    Receive(LogLine);
    EXPECT_EQ(Rows("sgInput"), 0);
    EXPECT_EQ(Rows("sgNodes"), 0);
    EXPECT_EQ(Rows("sgFilterNode"), 1);
    EXPECT_EQ(Rows("sgZarnetNode"), 1);

    TAppSettings settings = w.AppSettings();
    settings.FilterLog = false;
    w.Controller().ApplySettings(settings);
    Receive(LogLine);
    EXPECT_EQ(Rows("sgInput"), 1);
    EXPECT_EQ(Rows("sgNodes"), 1);
}

TEST_F(GridTest, FilterNodeGridShowsOnlyTheChosenNodesTrafficBothWays) {
    TfrmMain& w = Open();
    ConnectGateway();
    Receive("3;1;1;0;0;a");
    Receive("4;1;1;0;0;b");
    SelectFilterNode(4);
    Receive("3;1;1;0;0;c");
    Receive("4;1;1;0;0;d");
    Send(4, 1, "e");
    QCoreApplication::processEvents();
    ASSERT_EQ(Rows("sgFilterNode"), 2);
    EXPECT_EQ(Cell("sgFilterNode", 0, 8), "d");
    EXPECT_EQ(Cell("sgFilterNode", 1, 2), "TX");
    EXPECT_EQ(Cell("sgFilterNode", 1, 8), "e");

    w.MenuItem4Click();
    EXPECT_EQ(Rows("sgFilterNode"), 0);
}

// "255 - Broadcast" after "9 - ...", not between 2 and 3, whatever order the nodes come in.
TEST_F(GridTest, TheFilterNodeListIsInNodeOrder) {
    Open();
    for (const char* line : {"10;1;1;0;0;a", "9;255;3;0;11;Motion", "2;1;1;0;0;b", "3;1;1;0;0;c"})
        Receive(line);
    QStringList entries;
    const QComboBox* filter = Find<QComboBox>("cbFilterNode");
    for (int i = 0; i < filter->count(); ++i)
        entries << filter->itemText(i);
    EXPECT_EQ(entries.join('|').toStdString(), "(off)|0 - Gateway|2|3|9|10|255 - Broadcast");
}

// A cell too narrow for its text shows the whole text when the pointer rests on it; one that
// shows its text whole has no tooltip.
TEST_F(GridTest, ACutOffCellShowsItsWholeTextAsItsTooltip) {
    TfrmMain& w = Open();
    w.show();
    const std::string payload(120, 'p');
    Receive("3;1;1;0;0;" + payload);
    w.AddDebugLine(nullptr, "INFO", std::string(200, 'd'));
    struct TCase {
        const char* Page;
        const char* Grid;
        int Column;
        std::string Tip; // empty: none
    };
    const TCase cases[] = {{"tsMessages", "sgInput", 8, payload},
                           {"tsMessages", "sgInput", 2, ""},
                           {"tsNodes", "sgNodes", 5, payload},
                           {"tsNodes", "sgNodes", 0, ""},
                           {"tsDebug", "sgZARControllerDebug", 2, std::string(200, 'd')},
                           {"tsDebug", "sgZARControllerDebug", 1, ""}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Grid) + " column " + std::to_string(c.Column));
        Pages()->setCurrentWidget(Find<QWidget>(c.Page));
        TStringGrid* grid = Grid(c.Grid);
        const int row = grid->model()->rowCount() - 1;
        QPoint centre;
        ASSERT_TRUE(WaitFor([&] {
            centre = grid->visualRect(grid->model()->index(row, c.Column)).center();
            return grid->isVisible() && grid->indexAt(centre).row() == row;
        }));
        QHelpEvent rest(QEvent::ToolTip, centre, grid->viewport()->mapToGlobal(centre));
        QApplication::sendEvent(grid->viewport(), &rest);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text().toStdString() : "", c.Tip);
        QToolTip::hideText();
        ASSERT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
    }
}

TEST_F(GridTest, TelegramRowTexts) {
    TfrmMain& w = Open();
    TNode* node = w.Core().AddNode(9);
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
    const TCase cases[] = {
        {node, typed, C_SET, 0, "9 - Weather", "2 - S_TEMP", "V_TEMP"},
        {node, described, C_REQ, 2, "9 - Weather", "3 - Outside", "V_STATUS"},
        {node, untyped, C_PRESENTATION, 6, "9 - Weather", "4", "S_TEMP"},
        {node, itself, C_INTERNAL, 11, "9 - Weather", "INTERNAL", "I_SKETCH_NAME"},
        {w.Core().FindNode(255), nullptr, C_STREAM, 2, "BROADCAST", "N/A", "ST_FIRMWARE_REQUEST"},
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
        w.AddTelegramRow(TTelegramGrid::Messages, true, true, telegram);
        QCoreApplication::processEvents();
        EXPECT_EQ(Row("sgInput", Rows("sgInput") - 1),
                  (std::vector<std::string>{"42", GridTimestamp(FixedNow).toStdString(), "RX", c.NodeText,
                                            c.SensorText, CommandName(c.Command), "YES", c.Subtype, "p;q"}));
    }
}

TEST_F(GridTest, NodesGridIsOrderedByNodeAndSensorAndUpdatedInPlace) {
    TfrmMain& w = Open();
    Receive("2;1;1;0;0;a");
    Receive("1;5;1;0;0;b");
    Receive("1;0;1;0;0;c");
    ASSERT_EQ(Rows("sgNodes"), 3);
    const char* const keys[] = {"256", "261", "513"};
    const char* const payloads[] = {"c", "b", "a"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell("sgNodes", row, 6), keys[row]);
        EXPECT_EQ(Cell("sgNodes", row, 5), payloads[row]);
    }

    Receive("1;5;1;0;2;again");
    ASSERT_EQ(Rows("sgNodes"), 3);
    EXPECT_EQ(Row("sgNodes", 1), (std::vector<std::string>{std::to_string(w.Core().MsgCounter),
                                                           GridTimestamp(FixedNow).toStdString(), "1", "5",
                                                           "V_STATUS", "again", "261"}));

    TNode* one = w.Core().FindNode(1);
    w.RemoveSensorRows(one, one->FindSensor(5));
    EXPECT_EQ(Rows("sgNodes"), 2);
    w.RemoveNodeRows(one);
    ASSERT_EQ(Rows("sgNodes"), 1);
    EXPECT_EQ(Cell("sgNodes", 0, 6), "513");
}

TEST_F(GridTest, SortKeyComparisonCountsNonNumbersAsZero) {
    EXPECT_LT(TfrmMain::sgNodesCompareCells("256", "513"), 0);
    EXPECT_EQ(TfrmMain::sgNodesCompareCells("abc", "0"), 0);
    EXPECT_GT(TfrmMain::sgNodesCompareCells("1", ""), 0);
}

TEST_F(GridTest, ReceivedSentNotSentAndSelectedRowColours) {
    Open();
    Receive("3;1;1;0;0;rx");
    Send(3, 1, "not connected");
    ConnectGateway();
    Send(3, 1, "tx");
    QCoreApplication::processEvents();
    const QAbstractItemModel* model = Grid("sgInput")->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(TTrafficDelegate::Background(Option(false), model->index(0, 5)),
              QApplication::palette().color(QPalette::ToolTipBase));
    const QColor notSent = TTrafficDelegate::Background(Option(false), model->index(1, 0));
    EXPECT_NE(notSent, QColor(166, 202, 240));
    EXPECT_NE(notSent, QApplication::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(TTrafficDelegate::Background(Option(false), model->index(2, 0)), QColor(166, 202, 240));
    EXPECT_EQ(TTrafficDelegate::Background(Option(true), model->index(0, 5)), QColor(51, 153, 255));
}

TEST_F(GridTest, NodesRowShadeFollowsTheSensorsAgeAtPaintTime) {
    Open();
    Receive("3;1;1;0;0;x");
    const QModelIndex cell = Grid("sgNodes")->model()->index(0, 3);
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
        AdvanceClock(shade.Seconds - elapsed);
        elapsed = shade.Seconds;
        EXPECT_EQ(TNodesDelegate::Background(Option(false), cell), shade.Colour) << shade.Seconds << " s";
    }
    EXPECT_EQ(TNodesDelegate::Background(Option(true), cell), QColor(51, 153, 255));
    EXPECT_EQ(TNodesDelegate::AgeShade(-1), QColor(Qt::white));
    EXPECT_EQ(TNodesDelegate::AgeShade(1000), QColor(255, 255, 192));
    EXPECT_EQ(TNodesDelegate::AgeShade(3000), QColor(255, 255, 224));
    EXPECT_EQ(TNodesDelegate::AgeShade(5000), QColor(255, 255, 245));
}

TEST_F(GridTest, ClearLeavesOnlyTheTitleRow) {
    TfrmMain& w = Open();
    Receive("3;1;1;0;0;x");
    w.MenuItem1Click();
    EXPECT_EQ(Rows("sgInput"), 0);
    EXPECT_EQ(
        Grid("sgInput")->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
        "MsgID");
}

TEST_F(GridTest, ControlBytesOfAPayloadShowAsEscapesButStayInTheCell) {
    Open();
    Receive(std::string("3;255;3;0;15;") + '\x01' + '\x00' + "x");
    ASSERT_EQ(Rows("sgInput"), 1);
    EXPECT_EQ(Cell("sgInput", 0, 8), "\\x01\\x00x");
    EXPECT_EQ(GridModel<TTelegramModel>(*Window, "sgInput").Entry(0).Payload, std::string("\x01\x00x", 3));
}

// With "Scrolling" up a reader keeps his place: beyond its bound the grid drops its oldest
// entries, and the entry at the top of the view stays there.
TEST_F(GridTest, WhileScrollingIsUpTheOldestEntriesGoButTheReaderKeepsHisPlace) {
    Open();
    Window->show();
    Item("tbScrolling")->trigger();
    const auto receive = [this](int first, int count) {
        std::string lines;
        for (int i = first; i < first + count; ++i)
            lines += "3;1;1;0;0;" + std::to_string(i) + "\n";
        Window->Core().AppendReceived(lines);
        QCoreApplication::processEvents();
    };
    constexpr int Bound = TTrafficView::ReadingLimit;
    for (int first = 0; first < Bound; first += 5000)
        receive(first, 5000);
    ASSERT_EQ(Rows("sgInput"), Bound);

    TStringGrid* grid = Grid("sgInput");
    grid->scrollTo(grid->model()->index(Bound / 2, 0), QAbstractItemView::PositionAtTop);
    ASSERT_TRUE(WaitFor([&] { return grid->rowAt(0) == Bound / 2; }));
    const std::string reading = Cell("sgInput", grid->rowAt(0), 8);

    receive(Bound, 1000);
    const int rows = Rows("sgInput");
    EXPECT_LE(rows, Bound);
    EXPECT_GE(rows, Bound - TTrafficView::ReadingTrim);
    EXPECT_EQ(Cell("sgInput", 0, 8), std::to_string(Bound + 1000 - rows)) << "the oldest entries went";
    EXPECT_EQ(Cell("sgInput", rows - 1, 8), std::to_string(Bound + 999));
    EXPECT_EQ(Cell("sgInput", grid->rowAt(0), 8), reading) << "the view stays on the same entry";
    EXPECT_EQ(grid->CurrentRow(), -1) << "nor does it follow the newest";
}
