/*
 * Drives the send panel of the main window through its widgets and checks what comes out on the
 * wire to a test gateway, in the message grid, in the log, in the counters and in the history. The
 * tests start connected, with node 7 selected; those that send fill in the panel with Compose,
 * trigger Send and read the result with TakeWire. A further fixture first disturbs the link or
 * switches to RX only, then checks that the same line is shown and stored as not sent.
 */
#include "history/uHistoryDatabase.h"
#include "history/uHistoryStore.h"
#include "transport/uTCPLink.h"
#include "uMenuFixture.h"
#include "uRunUntil.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using TLines = std::vector<std::string>;

// Node 7 with child 1, node 7 selected in the tree.
class SendPanelTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        ConnectGateway();
        // This is the one line received before a test begins, and so the R:1 in the counter texts
        // below.
        Receive("7;1;0;0;6;Outdoor");
        // Discards whatever was sent while connecting, so that a test compares only the lines it
        // caused itself.
        TakeWire();
        Click(NodeItem(7));
    }

    void Click(QTreeWidgetItem* item) {
        // Making an item current is not a click, so the window's click handler is called directly
        // afterwards.
        NodeTree()->setCurrentItem(item);
        Window->tvNodesClick();
    }

    void Compose(const char* type, const char* subtype, const char* ack, const char* trigger,
                 const char* payload) {
        // The type must be set first: it refills the list of subtypes and selects the first one,
        // so a subtype chosen earlier would be lost.
        Find<QComboBox>("cbMsgType")->setCurrentText(type);
        Find<QComboBox>("cbMsgSubType")->setCurrentText(subtype);
        Find<QComboBox>("cbACK")->setCurrentText(ack);
        Find<QComboBox>("cbSendMode")->setCurrentText(trigger);
        Find<QLineEdit>("edPayload")->setText(payload);
    }
};

struct TSendCase {
    const char* Name;
    const char* Type;
    const char* Subtype;
    const char* Ack;
    const char* Payload;
    // Selects child 1 of node 7 before composing; otherwise the node itself stays selected and the
    // line carries child 0.
    bool Child;
    const char* Line;
};

// A case prints as its name.
void PrintTo(const TSendCase& c, std::ostream* out) {
    *out << c.Name;
}

class SendPanelLine : public SendPanelTest, public ::testing::WithParamInterface<TSendCase> {};

TEST_P(SendPanelLine, SendsWhatWasComposed) {
    const TSendCase& c = GetParam();
    if (c.Child)
        Click(ChildItem(7, 1));
    Compose(c.Type, c.Subtype, c.Ack, "Immediate", c.Payload);
    Find<QPushButton>("btSend")->click();
    EXPECT_EQ(TakeWire(), TLines{c.Line});
    QCoreApplication::processEvents();
    EXPECT_EQ(Cell("sgInput", Rows("sgInput") - 1, 2), "TX");
}

// The fields are node, child, command, ack, type and payload, so RequestWithAck reads as node 7,
// child 1, C_REQ as 2, ack 1, V_TEMP as 0 and an empty payload. The payload comes last and may
// hold semicolons, as in "a;b"; for a stream it goes out as the hex of its characters, so "AB"
// becomes 4142.
INSTANTIATE_TEST_SUITE_P(
    Messages, SendPanelLine,
    ::testing::Values(TSendCase{"SetStatus", "C_SET", "V_STATUS", "NO", "1", false, "7;0;1;0;2;1"},
                      // S_LIGHT and S_BINARY share a value, so S_DIMMER's value is one below its index.
                      TSendCase{"PresentDimmer", "C_PRESENTATION", "S_DIMMER", "NO", "", false, "7;0;0;0;4;"},
                      TSendCase{"RequestWithAck", "C_REQ", "V_TEMP", "YES", "", true, "7;1;2;1;0;"},
                      TSendCase{"Internal", "C_INTERNAL", "I_VERSION", "NO", "a;b", false, "7;0;3;0;2;a;b"},
                      TSendCase{"StreamAsHex", "C_STREAM", "ST_SOUND", "NO", "AB", false, "7;0;4;0;4;4142"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SendPanelTest, UponRXWaitsForTheNodesNextLine) {
    Compose("C_SET", "V_STATUS", "NO", "Upon RX", "1");
    Find<QPushButton>("btSend")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(TakeWire(), TLines{});
    EXPECT_TRUE(Logged("INFO Node trigger set, node=7, trigger=1"));
    // The held line counts under P and not yet under S. The reading that arrives next from child 1
    // of the node releases it.
    EXPECT_EQ(Find<QLabel>("sbPanel1")->text(), "R:1 | S:0 | E:0 | P:1");

    Receive("7;1;1;0;0;20.0");
    EXPECT_EQ(TakeWire(), TLines{"7;0;1;0;2;1"});
}

TEST_F(SendPanelTest, KeepsItsContentsAndEnterSendsAgain) {
    Compose("C_SET", "V_STATUS", "YES", "Immediate", "1");
    Find<QPushButton>("btSend")->click();
    QTest::keyClick(Find<QLineEdit>("edPayload"), Qt::Key_Return);
    QTest::keyClick(Find<QLineEdit>("edDestNode"), Qt::Key_Enter);
    // One line from the button and one from each of the two key presses, which cover both the main
    // Return key and the keypad's Enter.
    EXPECT_EQ(TakeWire(), (TLines{"7;0;1;1;2;1", "7;0;1;1;2;1", "7;0;1;1;2;1"}));
    EXPECT_EQ(Find<QComboBox>("cbMsgType")->currentText(), "C_SET");
    EXPECT_EQ(Find<QComboBox>("cbMsgSubType")->currentText(), "V_STATUS");
    EXPECT_EQ(Find<QComboBox>("cbACK")->currentText(), "YES");
    EXPECT_EQ(Find<QLineEdit>("edPayload")->text(), "1");
}

TEST_F(SendPanelTest, NothingIsSentWithoutASelectedNode) {
    Click(RootItem());
    ASSERT_FALSE(Find<QPushButton>("btSend")->isEnabled());
    QTest::keyClick(Find<QLineEdit>("edPayload"), Qt::Key_Return);
    // A disabled button ignores clicks, so the handler is called directly to show that it refuses
    // by itself as well.
    Window->btSendClick();
    EXPECT_EQ(TakeWire(), TLines{});
}

TEST_F(SendPanelTest, TheTypeChoosesTheSubtypeList) {
    struct TList {
        const char* Type;
        int Count;
        const char* First;
    };
    const TList lists[] = {{"C_PRESENTATION", 41, "S_DOOR"},
                           {"C_SET", 58, "V_TEMP"},
                           {"C_REQ", 58, "V_TEMP"},
                           {"C_INTERNAL", 29, "I_BATTERY_LEVEL"},
                           {"C_STREAM", 8, "ST_FIRMWARE_CONFIG_REQUEST"}};
    for (const TList& list : lists) {
        SCOPED_TRACE(list.Type);
        Find<QComboBox>("cbMsgType")->setCurrentText(list.Type);
        EXPECT_EQ(Find<QComboBox>("cbMsgSubType")->count(), list.Count);
        EXPECT_EQ(Find<QComboBox>("cbMsgSubType")->currentIndex(), 0);
        EXPECT_EQ(Find<QComboBox>("cbMsgSubType")->currentText(), list.First);
    }
}

// Rows of the opened list that show whole; the list opens at its first row.
int VisibleRows(QComboBox& list) {
    list.showPopup();
    const QAbstractItemView* view = list.view();
    // The popup may not be laid out as soon as it is asked for, and the row positions mean nothing
    // until its viewport has a height.
    EXPECT_TRUE(RunUntil([view] { return view->isVisible() && view->viewport()->height() > 0; }, 5000));
    int rows = 0;
    for (int row = 0; row < list.count(); ++row) {
        const QRect shown = view->visualRect(list.model()->index(row, 0));
        // Positions are relative to the viewport, so a row cut off at the top or bottom edge does
        // not count.
        rows += shown.isValid() && shown.top() >= 0 && shown.bottom() <= view->viewport()->rect().bottom();
    }
    list.hidePopup();
    return rows;
}

TEST_F(SendPanelTest, TheSubtypeListOpensWithTwentyRowsOrAsManyAsItHas) {
    const std::pair<const char*, int> lists[] = {{"C_SET", 20}, {"C_PRESENTATION", 20}, {"C_STREAM", 8}};
    for (const auto& [type, rows] : lists) {
        SCOPED_TRACE(type);
        Find<QComboBox>("cbMsgType")->setCurrentText(type);
        EXPECT_EQ(VisibleRows(*Find<QComboBox>("cbMsgSubType")), rows);
    }
}

// A line that never reached the gateway: how the link was left before Send, and what the
// window, the counters and the history then say.
struct TNotSentCase {
    const char* Name;
    // Takes the base fixture because SendPanelNotSent is declared further down. The cases cast it
    // back, which holds as long as only tests of that fixture run them.
    void (*Prepare)(SendPanelTest& test);
    bool Counted;      // in S, as RX only counts what it holds back
    std::string Error; // the ERROR line that tells why, if any; PORT stands for the gateway's port
};

void PrintTo(const TNotSentCase& c, std::ostream* out) {
    *out << c.Name;
}

class SendPanelNotSent : public SendPanelTest, public ::testing::WithParamInterface<TNotSentCase> {
public:
    void PressRXOnly() { Item("tbRXonly")->trigger(); }
    void PressDisconnect() { Item("tbConnect")->trigger(); }
    void LoseTheGateway() {
        // The server stops listening before the connection is cut, so that an attempt to reconnect
        // finds nobody and the link stays lost.
        GatewayServer.close();
        GatewayPeer->abort();
        ASSERT_TRUE(WaitFor([this] { return Window->Gateway().State() == TLinkState::Lost; }));
    }
    // The link's backlog left all but full: the gateway does not read, and the next line has no room.
    void FillTheBacklog() {
        // The filler takes MaxPendingOutput - 3 bytes with its line end, which leaves 3, while the
        // line sent by the test has 11 characters.
        ASSERT_EQ(Window->Gateway().Write(std::string(TTCPLink::MaxPendingOutput - 4, 'x') + "\n"),
                  TWriteResult::Written);
    }

protected:
    // How the history file holds the node's last row, as `zarnet history` lists it.
    std::string StoredDirection(uint8_t node) {
        // The rows must have been written before the file is opened a second time for reading.
        Window->History().WaitUntilIdle();
        THistoryDatabase database;
        EXPECT_EQ(database.OpenForReading(Window->History().Target()), "");
        THistoryFilter filter;
        filter.Node = node;
        THistoryValue direction;
        // Each row overwrites the one before, so the last row remains. Without any row, or with a
        // direction that is not text, the answer is "(none)".
        EXPECT_EQ(database.ReadStoredRows(
                      filter, [&direction](const THistoryStoredRow& row) { direction = row.Direction; }),
                  "");
        const std::string* text = std::get_if<std::string>(&direction);
        return text ? *text : "(none)";
    }
};

TEST_P(SendPanelNotSent, IsShownCountedAndStoredAsNotSent) {
    const TNotSentCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.Prepare(*this));
    // Read after Prepare, so that only the effect of Send itself is measured.
    const int32_t sentBefore = Window->Core().TxCount;
    Compose("C_SET", "V_STATUS", "NO", "Immediate", "1");
    Find<QPushButton>("btSend")->click();
    QCoreApplication::processEvents();

    EXPECT_EQ(Row("sgInput", Rows("sgInput") - 1)[2], "!TX");
    EXPECT_EQ(Window->Core().TxCount, sentBefore + (c.Counted ? 1 : 0));
    EXPECT_EQ(Find<QLabel>("sbPanel1")->text().toStdString(),
              "R:1 | S:" + std::to_string(Window->Core().TxCount) + " | E:0 | P:0");
    EXPECT_TRUE(Logged("!TX 7;0;1;0;2;1"));
    // The entry checked above contains this text after its "!", so Logged must not match by mere
    // substring.
    EXPECT_FALSE(Logged("TX 7;0;1;0;2;1")) << "the debug list does not call it sent either";
    std::string error = c.Error;
    // The port is known only at run time, so the placeholder is filled in here; a case with an
    // empty error skips the check below.
    if (const size_t port = error.find("PORT"); port != std::string::npos)
        error.replace(port, 4, std::to_string(Window->AppSettings().Port));
    EXPECT_TRUE(error.empty() || Logged(error)) << error;
    EXPECT_EQ(StoredDirection(7), "!TX");
}

INSTANTIATE_TEST_SUITE_P(
    Links, SendPanelNotSent,
    ::testing::Values(
        TNotSentCase{"RXOnly", [](SendPanelTest& t) { static_cast<SendPanelNotSent&>(t).PressRXOnly(); },
                     true, ""},
        TNotSentCase{"Closed", [](SendPanelTest& t) { static_cast<SendPanelNotSent&>(t).PressDisconnect(); },
                     false,
                     "ERROR Not connected to 127.0.0.1:PORT: lines are not sent until the link is back"},
        TNotSentCase{"Down", [](SendPanelTest& t) { static_cast<SendPanelNotSent&>(t).LoseTheGateway(); },
                     false,
                     "ERROR Not connected to 127.0.0.1:PORT: lines are not sent until the link is back"},
        TNotSentCase{"WriteFailed",
                     [](SendPanelTest& t) { static_cast<SendPanelNotSent&>(t).FillTheBacklog(); }, false,
                     "ERROR The gateway link is not keeping up: lines are dropped"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
