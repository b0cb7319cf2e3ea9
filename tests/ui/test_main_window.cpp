#include "core/uTypeTables.h"
#include "transport/uRelayServer.h"
#include "uRunUntil.h"
#include "uWindowFixture.h"
#include "ui/uMainToolbar.h"
#include "ui/uTelegramObserver.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <map>

TEST_F(WindowTest, LayoutAndStartStatesWithoutASettingsFile) {
    Window = std::make_unique<TfrmMain>(Files());
    TfrmMain& w = *Window;
    EXPECT_EQ(w.windowTitle().toStdString(), "ZARController 0.9.0beta (build 1)");
    EXPECT_EQ(w.size(), QSize(1072, 646));
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    EXPECT_EQ(Find<QToolBar>("tbMain")->height(), 50);
    EXPECT_EQ(Find<QStatusBar>("sbMain")->height(), 23);
    EXPECT_EQ(Find<QWidget>("pnlNavigator")->width(), 226);
    EXPECT_EQ(Find<QWidget>("pnlTopology")->height(), 210);
    EXPECT_EQ(Find<QGroupBox>("pnlSendMsg")->height(), 77);

    struct TButton {
        QAction* Action;
        const char* Caption;
        const char* Hint;
        int Image;
        bool Checkable, Checked, Enabled, Visible;
    };
    const TButton buttons[] = {
        {Item("tbConnect"), "Connect", "Connect", 0, true, false, true, true},
        {Item("tbSettings"), "Settings", "Settings", 29, false, false, true, true},
        {Item("tbScrolling"), "Scrolling", "Follow the newest message", 45, true, true, true, true},
        {Item("tbLogging"), "Logging", "Log communication", 13, true, false, true, true},
        {Item("tbAutoID"), "Auto ID", "Automatically assign ID", 12, true, false, true, true},
        {Item("tbAutoFW"), "Auto FW", "Automatically assign firmware", 19, true, false, true, true},
        {Item("tbDiscover"), "Discover", "Discover nodes", 3, false, false, false, true},
        {Item("tbRXonly"), "RX only", "Receive only, do not send", 38, true, false, true, true},
        {Item("tbGatewayMode"), "GW mode", "Relay/Proxy traffic ", 44, true, false, false, true},
        {Item("tbReloadRepository"), "Reload repo", "Reload firmware repository", 4, false, false, false,
         true},
        {Item("tbUpdateSoftware"), "Update", "Download update", 17, false, false, false, true},
        {Item("ToolButton1"), "Diagnosis", "Diagnosis", 2, false, false, false, false},
        {Item("tbAbout"), "About", "About", 16, false, false, true, true},
    };
    std::vector<QAction*> inOrder;
    for (QAction* action : Find<QToolBar>("tbMain")->actions())
        if (!action->isSeparator())
            inOrder.push_back(action);
    ASSERT_EQ(inOrder.size(), std::size(buttons));
    for (size_t i = 0; i < std::size(buttons); ++i) {
        const TButton& b = buttons[i];
        SCOPED_TRACE(b.Caption);
        EXPECT_EQ(inOrder[i], b.Action);
        EXPECT_EQ(b.Action->text().toStdString(), b.Caption);
        EXPECT_EQ(b.Action->toolTip().toStdString(), b.Hint);
        EXPECT_EQ(b.Action->property("imageIndex").toInt(), b.Image);
        EXPECT_EQ(b.Action->isCheckable(), b.Checkable);
        EXPECT_EQ(b.Action->isChecked(), b.Checked);
        EXPECT_EQ(b.Action->isEnabled(), b.Enabled);
        EXPECT_EQ(b.Action->isVisible(), b.Visible);
        if (b.Visible) {
            EXPECT_EQ(Find<QToolBar>("tbMain")->widgetForAction(b.Action)->size(), QSize(70, 48));
        }
    }

    EXPECT_EQ(Pages()->currentWidget(), Find<QWidget>("tsMessages"));
    QStringList captions;
    for (int page = 0; page < Pages()->count(); ++page)
        captions << Pages()->tabText(page);
    EXPECT_EQ(captions, (QStringList{"Messages", "Nodes", "Filter Node", "Map", "Health", "Zarnet Debug",
                                     "ZARController Debug"}));
    EXPECT_FALSE(TabVisible("tsZarnetDebug"));
    EXPECT_FALSE(TabVisible("tsDebug"));
    // The hidden list keeps every start-up line, for the user who shows it later.
    const std::vector<std::string> startLines = DebugLines();
    ASSERT_GE(startLines.size(), 10u);
    EXPECT_EQ(startLines[0], "STARTUP Initialize message logging");
    EXPECT_EQ(startLines[1], "STARTUP 0.9.0 (build 1)");
    EXPECT_EQ(startLines[2].rfind("STARTUP Built with ", 0), 0u) << startLines[2];
    EXPECT_EQ(startLines[4], "STARTUP Load INI file...");
    EXPECT_EQ(startLines[5], "STARTUP INI version NA");
    EXPECT_EQ(startLines[9], "STARTUP INI file loaded");
    EXPECT_EQ(startLines.back(), "NODE New node discovered, node id=255");
    EXPECT_EQ(Find<QComboBox>("cbFilterNode")->itemText(0).toStdString(), "(off)");

    EXPECT_EQ(Find<QGroupBox>("pnlSendMsg")->title().toStdString(), "Send Message");
    EXPECT_EQ(Find<QComboBox>("cbMsgType")->currentText().toStdString(), "C_SET");
    EXPECT_EQ(Find<QComboBox>("cbMsgType")->count(), 5);
    EXPECT_EQ(Find<QComboBox>("cbMsgSubType")->currentText().toStdString(), "V_TEMP");
    EXPECT_EQ(Find<QComboBox>("cbMsgSubType")->count(), 58);
    EXPECT_EQ(Find<QComboBox>("cbACK")->currentText().toStdString(), "NO");
    EXPECT_EQ(Find<QComboBox>("cbSendMode")->currentText().toStdString(), "Immediate");
    EXPECT_TRUE(Find<QLineEdit>("edDestNode")->text().isEmpty());
    EXPECT_TRUE(Find<QLineEdit>("edDestNode")->isReadOnly());
    EXPECT_EQ(Find<QLineEdit>("edDestSensor")->toolTip().toStdString(), "Select sensor in node panel");
    EXPECT_FALSE(Find<QPushButton>("btSend")->isEnabled());
    EXPECT_EQ(Find<QLabel>("sbPanel1")->text().toStdString(), "R:0 | S:0 | E:0 | P:0");
    EXPECT_FALSE(w.Core().AutoID);
    EXPECT_TRUE(w.Core().MetricSystem);
}

// A window made small keeps every control inside it: the send panel's right end, the trees, the
// grids and the last toolbar button.
TEST_F(WindowTest, AWindowMadeSmallKeepsEveryControlInside) {
    TfrmMain& w = Open();
    w.show();
    w.resize(700, 450);
    ASSERT_TRUE(WaitFor([&] { return w.isVisible() && w.width() < 1072; }));
    const char* const controls[] = {"btSend",    "edPayload",  "cbSendMode", "cbMsgSubType", "tvNodes",
                                    "tvRouting", "pcMessages", "sbNodes",    "sbPanel2"};
    for (const char* name : controls) {
        SCOPED_TRACE(name);
        const QWidget* control = Find<QWidget>(name);
        ASSERT_TRUE(control->isVisible());
        const QRect place(control->mapTo(&w, QPoint(0, 0)), control->size());
        EXPECT_TRUE(w.rect().contains(place)) << place.x() << "," << place.y() << " " << place.width() << "x"
                                              << place.height() << " in " << w.width() << "x" << w.height();
        EXPECT_GT(control->height(), 10);
    }
    const QWidget* about = Find<QToolBar>("tbMain")->widgetForAction(Item("tbAbout"));
    EXPECT_TRUE(about->isVisible() &&
                w.rect().contains(QRect(about->mapTo(&w, QPoint(0, 0)), about->size())));
}

TEST_F(WindowTest, DebugGridKeepsTheNewest500EntriesAndFollowsThem) {
    TfrmMain& w = Open();
    const char* const grid = "sgZARControllerDebug";
    for (size_t i = DebugLines().size(); i < 501; ++i)
        w.AddDebugLine(nullptr, "INFO", "line " + std::to_string(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(grid), 500);
    EXPECT_EQ(Cell(grid, 499, 2), "line 500");
    EXPECT_EQ(Control<TStringGrid>(w, grid)->currentIndex().row(), 499);
    EXPECT_EQ(Cell(grid, 499, 0), GridTimestamp(FixedNow).toStdString());

    w.miClearDebugMemoClick();
    EXPECT_EQ(Rows(grid), 500);
    for (int row = 0; row < Rows(grid); ++row)
        for (int column = 0; column < 3; ++column)
            ASSERT_TRUE(Cell(grid, row, column).empty());
    w.AddDebugLine(nullptr, "TX", "after clear");
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(grid), 500);
    EXPECT_EQ(Cell(grid, 499, 2), "after clear");
    EXPECT_TRUE(Cell(grid, 498, 2).empty());
}

// With the debug tab hidden an error is not lost: the status bar shows the newest one until the
// user opens the list, which a click on it does, and the list holds every line of the run.
TEST_F(WindowTest, AnErrorWhileTheDebugTabIsHiddenShowsInTheStatusBarUntilTheListIsOpened) {
    TfrmMain& w = Open("[STATUS]\nDEBUGGING=0\nSAVENODES=0\n");
    w.show();
    // The start-up's own: the firmware table is missing in this folder.
    const QLabel* text = Find<QLabel>("sbPanel2");
    const QLabel* sign = Find<QLabel>("sbNoticeSign");
    EXPECT_TRUE(text->text().startsWith("Cannot read ")) << text->text().toStdString();
    w.AddDebugLine(nullptr, "INFO", "before the error");
    w.AddDebugLine(nullptr, "ERROR", "The first went wrong");
    w.AddDebugLine(nullptr, "ERROR", "The second went wrong");
    w.AddDebugLine(nullptr, "INFO", "after the error");
    EXPECT_EQ(text->text(), "The second went wrong");
    EXPECT_TRUE(sign->isVisible());
    EXPECT_FALSE(TabVisible("tsDebug"));

    QTest::mouseClick(Find<QWidget>("sbNotice"), Qt::LeftButton);
    EXPECT_TRUE(TabVisible("tsDebug"));
    EXPECT_EQ(Pages()->currentWidget(), Find<QWidget>("tsDebug"));
    ASSERT_TRUE(WaitFor([&] { return Rows("sgZARControllerDebug") == int(DebugLines().size()); }));
    const std::vector<std::string> lines = DebugLines();
    EXPECT_EQ(lines.front(), "STARTUP Initialize message logging");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"INFO before the error", "ERROR The first went wrong",
                                        "ERROR The second went wrong", "INFO after the error"}));
    EXPECT_EQ(Control<TStringGrid>(w, "sgZARControllerDebug")->currentIndex().row(), int(lines.size()) - 2)
        << "the newest error in view";
    EXPECT_EQ(text->text(), "");
    EXPECT_FALSE(sign->isVisible());

    // Shown, the list tells its errors itself; another setting leaves it shown.
    Item("tbAutoID")->trigger();
    EXPECT_TRUE(TabVisible("tsDebug"));
    Pages()->setCurrentWidget(Find<QWidget>("tsMessages"));
    w.AddDebugLine(nullptr, "ERROR", "The third went wrong");
    EXPECT_EQ(text->text(), "");
}

// One panel for both notices: an unseen error goes before a stopped log, which is back once the
// error has been seen.
TEST(StatusNotice, AnUnseenErrorGoesBeforeAStoppedLog) {
    TStatusNotice notice(nullptr);
    const QLabel* text = notice.Text();
    notice.ShowLogStopped("No space left on device",
                          "Logging stopped: cannot write F: No space left on device");
    EXPECT_EQ(text->text(), "Log stopped: No space left on device");
    notice.ShowUnseenError("Could not use the history database F: file is not a database; history is off");
    EXPECT_EQ(text->text(), "Could not use the history database F: file is not a database; history is off");
    EXPECT_TRUE(text->toolTip().startsWith(text->text()));
    notice.ErrorsSeen();
    EXPECT_EQ(text->text(), "Log stopped: No space left on device");
    EXPECT_EQ(text->toolTip(), "Logging stopped: cannot write F: No space left on device");
    notice.ShowLogStopped({}, {});
    EXPECT_EQ(text->text(), "");
}

// A user who scrolls up to read keeps his place; back at the bottom, the list follows again.
TEST_F(WindowTest, TheDebugListFollowsTheNewestLineOnlyWhileTheViewIsAtTheBottom) {
    TfrmMain& w = Open();
    w.show();
    Pages()->setCurrentWidget(Find<QWidget>("tsDebug"));
    TStringGrid* grid = Control<TStringGrid>(w, "sgZARControllerDebug");
    QScrollBar* bar = grid->verticalScrollBar();
    const auto addLines = [&](int count) {
        for (int i = 0; i < count; ++i) {
            w.AddDebugLine(nullptr, "INFO", "line " + std::to_string(i));
            if (i % 10 == 0)
                QCoreApplication::processEvents(); // the lines come in over several turns
        }
    };
    const auto followsTheNewest = [&] {
        const int last = grid->model()->rowCount() - 1;
        return last > 0 && grid->currentIndex().row() == last && bar->maximum() > 0 &&
               bar->value() == bar->maximum();
    };
    addLines(300);
    ASSERT_TRUE(WaitFor(followsTheNewest));

    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    const int readRow = grid->CurrentRow();
    addLines(100);
    EXPECT_EQ(grid->CurrentRow(), readRow) << "no jump to the newest line";
    ASSERT_TRUE(WaitFor([&] { return Rows("sgZARControllerDebug") == int(DebugLines().size()); }));
    EXPECT_EQ(bar->value(), 0) << "the view stays where the user reads";

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    addLines(100);
    EXPECT_TRUE(WaitFor(followsTheNewest));
}

// Lines that come while another tab is shown are followed all the same: nobody read the list.
TEST_F(WindowTest, TheDebugListFollowsTheNewestLineThatCameWhileItWasNotShown) {
    TfrmMain& w = Open();
    w.show();
    Pages()->setCurrentWidget(Find<QWidget>("tsMessages"));
    for (int i = 0; i < 300; ++i) {
        w.AddDebugLine(nullptr, "INFO", "line " + std::to_string(i));
        if (i % 10 == 0)
            QCoreApplication::processEvents();
    }
    Pages()->setCurrentWidget(Find<QWidget>("tsDebug"));
    TStringGrid* grid = Control<TStringGrid>(w, "sgZARControllerDebug");
    QScrollBar* bar = grid->verticalScrollBar();
    EXPECT_TRUE(WaitFor([&] {
        return grid->currentIndex().row() == grid->model()->rowCount() - 1 && bar->maximum() > 0 &&
               bar->value() == bar->maximum();
    })) << grid->currentIndex().row() << " of " << grid->model()->rowCount() << ", at " << bar->value()
        << " of " << bar->maximum();
}

TEST_F(WindowTest, LineFeedsAreRemovedInTheGridAndTheLogFile) {
    TfrmMain& w = Open("[STATUS]\nDEBUGGING=1\nSAVENODES=0\nLOGGING=1\n");
    w.AddDebugLine(nullptr, "DEBUG", "a\nb\r");
    EXPECT_EQ(DebugLines().back(), "DEBUG ab\r");
    QByteArray log;
    EXPECT_TRUE(RunUntil(
        [&] {
            log = ReadFile(LogFileName(Dir.path(), FixedNow));
            return log.endsWith("] DEBUG\tab\r\r\n");
        },
        5000))
        << log.toStdString();
}

TEST_F(WindowTest, TransmitEventsWhileReceiveOnlyAreLoggedNotSent) {
    TfrmMain& w = Open();
    Item("tbRXonly")->trigger();
    EXPECT_TRUE(w.Core().RXOnly);
    EXPECT_EQ(DebugLines().back(), "USER RX mode=TRUE");

    const size_t before = DebugLines().size();
    w.Core().SendRaw(7, 0, 1, false, 2, "1");
    std::vector<std::string> lines = DebugLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(before));
    EXPECT_EQ(lines, (std::vector<std::string>{"!TX 7;0;1;0;2;1"}));
}

TEST_F(WindowTest, RelayedLinesAreWrittenEvenWhileReceiveOnly) {
    TfrmMain& w = Open();
    ConnectGateway();
    Item("tbRXonly")->trigger();
    ASSERT_TRUE(w.Relay().Listen(0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, w.Relay().ListeningPort());
    ASSERT_TRUE(WaitFor([&] { return w.Relay().HasClient(); }));
    const size_t before = DebugLines().size();
    client.write("7;0;1;0;2;1\n");
    ASSERT_TRUE(WaitFor([&] { return Rows("sgInput") > 0; }));
    std::vector<std::string> lines = DebugLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(before));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "FWD 7;0;1;0;2;1");
    EXPECT_EQ(lines[1], "TX 7;0;1;0;2;1");
    ASSERT_EQ(Rows("sgInput"), 1);
    EXPECT_EQ(Cell("sgInput", 0, 2), "TX");
}

TEST_F(WindowTest, CountersAfterTheFirstCleanLine) {
    Open();
    Receive("3;1;1;0;0;21.5");
    EXPECT_EQ(Find<QLabel>("sbPanel1")->text().toStdString(), "R:1 | S:0 | E:0 | P:0");
}

TEST_F(WindowTest, UnknownEventKindsDoNothingAndTheRecordIsCleared) {
    TfrmMain& w = Open();
    const size_t before = DebugLines().size();
    TZARMessage& record = *w.Core().Event;
    for (int kind : {2, 14, 99}) {
        record.Kind = kind;
        record.Text = "ignored";
        record.Category = "X";
        w.Core().OnEvent();
        EXPECT_EQ(record.Kind, 0);
        EXPECT_TRUE(record.Text.empty());
        EXPECT_TRUE(record.Category.empty());
    }
    EXPECT_EQ(DebugLines().size(), before);

    record.Kind = ZM_IDLE;
    record.Text = "no kind";
    w.Core().OnEvent();
    EXPECT_EQ(DebugLines().back(), "UNDEFINED no kind");
}

// A subscriber to the decoded traffic gets every telegram the grids get, once, with the time the
// window took it in; once removed, it gets nothing more.
TEST_F(WindowTest, TelegramObserversGetWhatTheGridsGet) {
    struct TRecorder : TTelegramObserver {
        void TelegramReceived(const TZARTelegram& telegram, TDateTime time) override {
            Seen.push_back("RX " + telegram.Payload + (time == FixedNow ? "" : " at another time"));
        }
        void TelegramSent(const TZARTelegram& telegram, TDateTime time, bool written) override {
            Seen.push_back((written ? "TX " : "!TX ") + telegram.Payload +
                           (time == FixedNow ? "" : " at another time"));
        }
        std::vector<std::string> Seen;
    } recorder;
    TfrmMain& w = Open();
    w.AddTelegramObserver(&recorder);
    Receive("3;1;1;0;0;21.5");
    TNode* node = w.Core().FindNode(3);
    w.Core().QueueMessage(0, node, node->FindSensor(1), C_SET, false, 2, "1");
    w.Core().FlushQueue();
    w.RemoveTelegramObserver(&recorder);
    Receive("3;1;1;0;0;22.0");
    EXPECT_EQ(recorder.Seen, (std::vector<std::string>{"RX 21.5", "!TX 1"})) << "no link is open";
    EXPECT_EQ(Rows("sgInput"), 3);
}

namespace {

// A shown, active window, as the keyboard reaches it.
class KeyboardTest : public WindowTest {
protected:
    TfrmMain& OpenActive(const char* ini) {
        TfrmMain& w = Open(ini);
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }

    QToolButton* Button(const char* name) const {
        return qobject_cast<QToolButton*>(Find<QToolBar>("tbMain")->widgetForAction(Item(name)));
    }

    // Every toolbar button's hint, as its button shows it.
    std::map<std::string, std::string> Hints() const {
        std::map<std::string, std::string> hints;
        for (QAction* action : Find<QToolBar>("tbMain")->actions())
            if (!action->isSeparator())
                hints[action->objectName().toStdString()] =
                    Find<QToolBar>("tbMain")->widgetForAction(action)->toolTip().toStdString();
        return hints;
    }
};

TEST_F(KeyboardTest, F5ConnectsAndDisconnectsAndTheConnectHintFollowsItsCaption) {
    // A device that is missing is a loss, retried; none at all would give the connect up.
    TfrmMain& w = OpenActive("[COMMUNICATION]\nCOM=ttyZARNETX\n[STATUS]\nSAVENODES=0\n");
    std::map<std::string, std::string> hints = Hints();
    ASSERT_EQ(hints["tbConnect"], "Connect");

    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_TRUE(Item("tbConnect")->isChecked());
    EXPECT_EQ(Item("tbConnect")->text().toStdString(), "Disconnect");
    hints["tbConnect"] = "Disconnect";
    EXPECT_EQ(Hints(), hints) << "only the Connect button's hint changes, with its caption";

    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_FALSE(Item("tbConnect")->isChecked());
    hints["tbConnect"] = "Connect";
    EXPECT_EQ(Hints(), hints);
}

TEST_F(KeyboardTest, CtrlQClosesThroughTheCloseConfirmation) {
    TfrmMain& w = OpenActive("[STATUS]\nCLOSECONFIRM=1\nSAVENODES=0\n");
    AnswerNextMessageBox(QMessageBox::Cancel);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(BoxTexts, (std::vector<std::string>{"Close ZARController?"}));
    EXPECT_TRUE(w.isVisible());

    w.activateWindow(); // the box has taken the focus away
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    AnswerNextMessageBox(QMessageBox::Ok);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(BoxTexts.size(), 2u);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(ReadFile(Files().IniFile).contains("CLOSECONFIRM=1\n")) << "closed as the close button does";
}

} // namespace
