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
        Receive("7;1;0;0;6;Outdoor");
        TakeWire();
        Click(NodeItem(7));
    }

    void Click(QTreeWidgetItem* item) {
        NodeTree()->setCurrentItem(item);
        Window->Parts().Presenter.tvNodesClick();
    }

    void Compose(const char* type, const char* subtype, const char* ack, const char* trigger,
                 const char* payload) {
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
    EXPECT_EQ(Find<QLabel>("sbPanel1")->text(), "R:1 | S:0 | E:0 | P:1");

    Receive("7;1;1;0;0;20.0");
    EXPECT_EQ(TakeWire(), TLines{"7;0;1;0;2;1"});
}

TEST_F(SendPanelTest, KeepsItsContentsAndEnterSendsAgain) {
    Compose("C_SET", "V_STATUS", "YES", "Immediate", "1");
    Find<QPushButton>("btSend")->click();
    QTest::keyClick(Find<QLineEdit>("edPayload"), Qt::Key_Return);
    QTest::keyClick(Find<QLineEdit>("edDestNode"), Qt::Key_Enter);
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
    Window->Parts().SendPanel.btSendClick();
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
    EXPECT_TRUE(RunUntil([view] { return view->isVisible() && view->viewport()->height() > 0; }, 5000));
    int rows = 0;
    for (int row = 0; row < list.count(); ++row) {
        const QRect shown = view->visualRect(list.model()->index(row, 0));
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

} // namespace
