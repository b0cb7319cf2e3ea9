/*
 * Drives the real main window through its toolbar actions and dialogs, with a live peer on
 * loopback or a pseudo-terminal, and compares the debug grid, the status panel and the button
 * states with exact texts. The base fixture writes the settings file and builds the window;
 * derived fixtures add the far end: a TCP gateway, relay clients, a serial line, an MQTT broker or
 * a web responder. The fixtures share a cursor into the debug grid, so each test first discards
 * old lines, then acts, then reads the new ones. Peers and window share one event loop, which runs
 * only inside the waits and modal dialogs.
 */
#include "HttpResponder.h"
#include "PtyPair.h"
#include "controller/uController.h"
#include "core/uZarnetCore.h"
#include "services/uQtText.h"
#include "services/uSoftwareUpdate.h"
#include "transport/uGatewayConnection.h"
#include "transport/uRelayServer.h"
#include "uClosedPort.h"
#include "uMosquittoBroker.h"
#include "uRunUntil.h"
#include "uWindowControls.h"
#include "ui/uMain.h"
#include "ui/uSettings.h"
#include "ui/uTrafficView.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmID.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

// Milliseconds, the upper limit of a single wait. A wait ends as soon as its condition holds, so
// the full time is spent only on a failure. It has to stay well above the 1 s reconnection delay
// that some tests sit through.
constexpr int Timeout = 3000;

// One row of the debug grid as plain strings. The defaulted comparison looks at both fields, which
// is what lets the tests use std::find, std::count and whole-vector equality.
struct TDebugLine {
    QString Category;
    QString Text;
    bool operator==(const TDebugLine&) const = default;
};

// Lets a failed expectation print the lines readably. toStdString gives UTF-8, so the ellipsis and
// the dash in the messages survive.
std::ostream& operator<<(std::ostream& out, const TDebugLine& line) {
    return out << line.Category.toStdString() << " | " << line.Text.toStdString();
}

// Records what the window hands to the browser.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in the order of opening and compared as a whole list, so an address that should have
    // been refused shows up as an extra entry.
    QList<QUrl> Opened;
public slots:
    // Has to be a slot: QDesktopServices finds the handler by its name through the meta-object,
    // which is also why the class carries Q_OBJECT and the .moc file is included at the end.
    void Open(const QUrl& url) { Opened << url; }
};

// Listening without a port number makes the system pick an unused one. The probe closes on return,
// which frees the port for the caller to bind.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4);
    return probe.serverPort();
}

// The main window over a settings file in a temporary folder, with its dialogs.
class MainLinksTest : public ::testing::Test {
protected:
    // The settings file must be complete and closed before the window is built, as the window
    // reads it while it is constructed. An ASSERT that fails here leaves only this function, not
    // the calling SetUp.
    void StartWindow(const QByteArray& communication, const QByteArray& status = {}) {
        ASSERT_TRUE(Folder.isValid());
        QFile ini(Folder.filePath("ZARController.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Both arguments are pasted in as raw text, so each must end in a newline or the next
        // section header would stick to its last value. The first may also open a section of its
        // own: the MQTT fixture passes "[MQTT]\nACTIVE=1...", which ends COMMUNICATION early, and
        // STATUS then follows as usual.
        ini.write("[COMMUNICATION]\nAUTOUPDATE=0\n" + communication +
                  "[STATUS]\nDEBUGGING=1\nAUTOID=1\nSAVENODES=0\n" + status);
        ini.close();
        Main = std::make_unique<TfrmMain>(TProgramFiles::InOneFolder(Folder.path()));
        Settings = new TfrmSettings(Main.get());
        About = new TfrmAbout(Main.get());
        ID = new TfrmID(Main.get());
        Main->SetCompanions({Settings, About, ID, nullptr, {}});
        // Connected after the window's own handler: each entry is what panel 0 then shows.
        QObject::connect(&Main->Gateway(), &TGatewayConnection::StatusTextChanged,
                         [this] { PanelTexts << Panel0(); });
    }
    QString Panel0() const { return Control<QLabel>(*Main, "sbPanel0")->text(); }
    // Takes a fresh copy of the whole grid, in the order the entries were added. It doesn't run
    // the event loop, so it shows only what has been handled so far.
    std::vector<TDebugLine> DebugLines() const {
        std::vector<TDebugLine> lines;
        const TDebugModel& grid = GridModel<TDebugModel>(*Main, "sgZARControllerDebug");
        for (int entry = 0; entry < grid.Count(); ++entry)
            lines.push_back({ToQString(grid.Entry(entry).Category), ToQString(grid.Entry(entry).Text)});
        return lines;
    }
    // The debug lines since the last call.
    std::vector<TDebugLine> NewDebugLines() {
        // Seen is the length of the grid at the last call. With 5 lines now and Seen at 3, the
        // last two come back and Seen becomes 5. The min covers a grid that has become shorter:
        // the result is then empty instead of starting past the end.
        std::vector<TDebugLine> all = DebugLines();
        std::vector<TDebugLine> fresh(all.begin() + std::min(all.size(), Seen), all.end());
        Seen = all.size();
        return fresh;
    }
    // Counts over the whole run, including lines NewDebugLines has already handed out.
    size_t Occurrences(const TDebugLine& line) const {
        const auto lines = DebugLines();
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
    // Waits until the list holds the line more often than `before` times.
    bool WaitForDebugLine(const TDebugLine& wanted, size_t before = 0) {
        // With `before` left at 0 this succeeds at once if the line was ever logged. For a line
        // that can repeat, take Occurrences before the action and pass it in. Seen isn't moved, so
        // the awaited line still turns up in the next NewDebugLines.
        return QTest::qWaitFor([&] { return Occurrences(wanted) > before; }, Timeout);
    }
    // Trigger runs the connected handlers before it returns, so their direct effects can be
    // checked on the next line. An action that was explicitly disabled ignores it.
    void Click(QAction* button) { button->trigger(); }
    QAction* Item(const char* name) const { return Control<QAction>(*Main, name); }
    // Runs the event loop until everything it had queued so far has been handled.
    static void RunQueuedEvents() {
        bool reached = false;
        QTimer::singleShot(0, [&reached] { reached = true; });
        ASSERT_TRUE(QTest::qWaitFor([&reached] { return reached; }, Timeout));
    }
    // Looks the tab up by its page widget, so the check holds when tabs are reordered.
    bool DebugTabVisible() const {
        const auto* pages = Control<QTabWidget>(*Main, "pcMessages");
        return pages->isTabVisible(pages->indexOf(Control<QWidget>(*Main, "tsDebug")));
    }

    // `down` tells whether the user wants a link, not whether there is one: it is also true while
    // connecting and while waiting for a retry. Settings is enabled in the opposite state,
    // Discover and the relay button in the same one. EXPECT rather than ASSERT reports every
    // mismatch in one run.
    void ExpectConnectedState(bool down, const char* caption) {
        EXPECT_EQ(Item("tbConnect")->isChecked(), down);
        EXPECT_EQ(Item("tbConnect")->text(), caption);
        EXPECT_EQ(Item("tbSettings")->isEnabled(), !down);
        EXPECT_EQ(Item("tbDiscover")->isEnabled(), down);
        EXPECT_EQ(Item("tbGatewayMode")->isEnabled(), down);
    }

    QStringList PanelTexts; // before the window, which tells its last state as it goes
    // Declared before Main and so destroyed after it: the folder with the settings and log files
    // outlasts the window that uses them.
    QTemporaryDir Folder;
    std::unique_ptr<TfrmMain> Main;
    // The dialogs are built with the window as their parent and are not deleted here; these
    // pointers are valid only as long as Main is.
    TfrmSettings* Settings = nullptr;
    TfrmAbout* About = nullptr;
    TfrmID* ID = nullptr;
    // How many debug lines NewDebugLines has already accounted for.
    size_t Seen = 0;
};

// A gateway on loopback that the window connects to over TCP.
class MainTCPTest : public MainLinksTest {
protected:
    void SetUp() override {
        // The gateway listens first because its port number, chosen by the system, goes into the
        // settings file.
        ASSERT_TRUE(Gateway.listen(QHostAddress::LocalHost));
        Port = Gateway.serverPort();
        StartWindow("TCPACTIVE=1\nIP=127.0.0.1\nPORT=" + QByteArray::number(Port) +
                        "\nRELAYPORT=" + QByteArray::number(FreePort()) + "\n" + MoreCommunication,
                    MoreStatus);
    }
    QString Target() const { return QStringLiteral("127.0.0.1:%1").arg(Port); }
    // The gateway's end, once the window tells the link open.
    QTcpSocket* AcceptGateway() {
        const TDebugLine connected{"INFO", "Connected to " + Target()};
        // Counted before the event loop gets a chance to run. On a reconnection the same line is
        // already there once, so `before` is 1 and only a second one satisfies the wait below;
        // without it the old line would pass for the new connection.
        const size_t before = Occurrences(connected);
        if (!QTest::qWaitFor([&] { return Gateway.hasPendingConnections(); }, Timeout))
            return nullptr;
        // The server stays the owner of the socket, so tests may close it but must not delete it.
        QTcpSocket* peer = Gateway.nextPendingConnection();
        return WaitForDebugLine(connected, before) ? peer : nullptr;
    }
    // Drops earlier lines first, so that the next NewDebugLines begins with the "Connecting to"
    // line of this click.
    QTcpSocket* ConnectGateway() {
        NewDebugLines();
        Click(Item("tbConnect"));
        return AcceptGateway();
    }
    // The result keeps its newline. On a timeout it is empty, which makes the caller's comparison
    // fail instead of blocking the run.
    static QByteArray ReadLine(QTcpSocket& socket) {
        if (!QTest::qWaitFor([&] { return socket.canReadLine(); }, Timeout))
            return {};
        return socket.readLine();
    }

    QTcpServer Gateway;
    quint16 Port = 0;             // kept while the gateway is away
    QByteArray MoreCommunication; // further keys, set by a fixture's constructor
    QByteArray MoreStatus;
};

TEST_F(MainTCPTest, ConnectAnswersAnIDRequestAndShowsTheTraffic) {
    QTcpSocket* gateway = ConnectGateway();
    ASSERT_NE(gateway, nullptr);
    EXPECT_EQ(NewDebugLines(), (std::vector<TDebugLine>{{"INFO", "Connecting to " + Target() + "\u2026"},
                                                        {"INFO", "Connected to " + Target()}}));
    EXPECT_EQ(Panel0(), "Connected to " + Target());
    ExpectConnectedState(true, "Disconnect");
    EXPECT_EQ(Item("tbConnect")->property("imageIndex").toInt(), 1);

    // An ID request from the gateway's side: the window must answer with the next message type, 4,
    // and the ID 1. Request and answer are one RX and one TX line, and together the two rows
    // expected in sgInput.
    gateway->write("255;255;3;0;3;\n");
    EXPECT_EQ(ReadLine(*gateway), "255;255;3;0;4;1\n");
    const auto traffic = NewDebugLines();
    EXPECT_NE(std::find(traffic.begin(), traffic.end(), TDebugLine{"RX", "255;255;3;0;3;"}), traffic.end());
    EXPECT_NE(std::find(traffic.begin(), traffic.end(), TDebugLine{"TX", "255;255;3;0;4;1"}), traffic.end());
    EXPECT_EQ(GridRows(*Main, "sgInput"), 2);
    Click(Item("tbDiscover"));
    EXPECT_EQ(ReadLine(*gateway), "255;255;3;0;20;0\n");
    EXPECT_EQ(NewDebugLines().back(), (TDebugLine{"TX", "255;255;3;0;20;0"}));

    Click(Item("tbConnect"));
    EXPECT_EQ(NewDebugLines(), (std::vector<TDebugLine>{{"INFO", "Disconnected"}}));
    EXPECT_EQ(Panel0(), "Disconnected");
    ExpectConnectedState(false, "Connect");
    // Set up after the click without risk of missing the signal: nothing since the click has run
    // the event loop, and the gateway's socket notices the disconnect only there.
    QSignalSpy gone(gateway, &QTcpSocket::disconnected);
    EXPECT_TRUE(gone.wait(Timeout));
}

// Every state in panel 0 as it comes, the button down from the click until the user's
// disconnect, which also calls off the reconnection.
TEST_F(MainTCPTest, StatusBarTellsEachStateAndAClickCancelsTheReconnection) {
    Main->show(); // laid out, for the panel's width
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    NewDebugLines();
    Click(Item("tbConnect"));
    // The click only starts the TCP connect, which is completed in the event loop. Nothing has run
    // the loop yet, so this state can be checked reliably.
    EXPECT_EQ(Panel0(), "Connecting to " + Target() + "\u2026");
    ExpectConnectedState(true, "Disconnect");
    QTcpSocket* gateway = AcceptGateway();
    ASSERT_NE(gateway, nullptr);
    EXPECT_EQ(Panel0(), "Connected to " + Target());

    // Closing the server stops new connections but leaves the accepted socket open, hence the
    // second close. In the other order a retry could in principle still find the listener.
    Gateway.close(); // the gateway reboots: attempts are refused until it is back
    gateway->close();
    const TDebugLine lost{"ERROR",
                          "Connection to " + Target() + " lost: The remote host closed the connection"};
    ASSERT_TRUE(WaitForDebugLine(lost));
    // The panel leaves out the address that the debug line names and adds the countdown instead.
    EXPECT_EQ(Panel0(), "Connection lost: The remote host closed the connection; reconnecting in 1 s");
    // Read in full at the window's size, and in the tooltip when the window is narrower.
    const QLabel* panel = Control<QLabel>(*Main, "sbPanel0");
    EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(Panel0()));
    EXPECT_EQ(panel->toolTip(), Panel0());
    ExpectConnectedState(true, "Disconnect");

    // The button is still down while a retry is pending, so this click means disconnect, not
    // connect.
    Click(Item("tbConnect"));
    EXPECT_EQ(Panel0(), "Disconnected");
    ExpectConnectedState(false, "Connect");
    EXPECT_FALSE(Main->Gateway().Wanted());
    EXPECT_EQ(Main->Gateway().SecondsToRetry(), std::nullopt) << "no attempt is left to come";
    // The comparison is with the full list: a "Reconnecting" line after the click would make it
    // fail.
    EXPECT_EQ(NewDebugLines(), (std::vector<TDebugLine>{{"INFO", "Connecting to " + Target() + "\u2026"},
                                                        {"INFO", "Connected to " + Target()},
                                                        lost,
                                                        {"INFO", "Disconnected"}}));
}

TEST_F(MainTCPTest, GatewayThatComesBackIsReconnectedWithoutAClick) {
    // Logging is switched on before the connection, so that the file receives the loss and the
    // retry checked at the end.
    Click(Item("tbLogging"));
    QTcpSocket* first = ConnectGateway();
    ASSERT_NE(first, nullptr);
    // Only the accepted socket is closed. The server keeps listening, so the first retry succeeds.
    first->close(); // the gateway drops the connection and takes the next one
    const QString connecting = "Connecting to " + Target() + "\u2026";
    const QString connected = "Connected to " + Target();
    const TDebugLine lost{"ERROR",
                          "Connection to " + Target() + " lost: The remote host closed the connection"};
    const TDebugLine retry{"INFO", "Reconnecting to " + Target() + " (attempt 1)"};
    ASSERT_TRUE(WaitForDebugLine(lost));
    QTcpSocket* second = AcceptGateway();
    ASSERT_NE(second, nullptr);

    // Panel and debug list differ on a retry: the panel says "Connecting to" again, while the list
    // says "Reconnecting to ... (attempt 1)". The delay of 1 s gives a single countdown text.
    EXPECT_EQ(PanelTexts,
              (QStringList{connecting, connected,
                           "Connection lost: The remote host closed the connection; reconnecting in 1 s",
                           connecting, connected}));
    EXPECT_EQ(NewDebugLines(),
              (std::vector<TDebugLine>{
                  {"INFO", connecting}, {"INFO", connected}, lost, retry, {"INFO", connected}}));
    ExpectConnectedState(true, "Disconnect");
    second->write("255;255;3;0;3;\n");
    EXPECT_EQ(ReadLine(*second), "255;255;3;0;4;1\n") << "the new connection carries both ways";

    // The log file takes an ERROR line at once and the others within a fraction of a second.
    const QStringList logs = QDir(Folder.path()).entryList({"Zarnet_*.log"});
    ASSERT_EQ(logs.size(), 1);
    QByteArray log;
    // The file is opened anew on each round, since the program goes on writing to it. Whatever was
    // read last is printed if the wait fails.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(Folder.filePath(logs.first()));
            log = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return log.contains(retry.Text.toUtf8()) && log.contains(lost.Text.toUtf8());
        },
        Timeout))
        << log.toStdString();
}

// A connect that cannot succeed never claims it did.
TEST_F(MainLinksTest, UnreachableGatewayIsNeverShownConnected) {
    const TClosedPort closed;
    StartWindow("TCPACTIVE=1\nIP=127.0.0.1\nPORT=" + QByteArray::number(closed.Port()) + "\n");
    const QString target = QStringLiteral("127.0.0.1:%1").arg(closed.Port());
    NewDebugLines();
    Click(Item("tbConnect"));
    EXPECT_EQ(Panel0(), "Connecting to " + target + "\u2026");
    const TDebugLine refused{"ERROR", "Could not connect to " + target + ": Connection refused"};
    ASSERT_TRUE(WaitForDebugLine(refused));
    EXPECT_EQ(NewDebugLines(),
              (std::vector<TDebugLine>{{"INFO", "Connecting to " + target + "\u2026"}, refused}));
    EXPECT_EQ(Panel0(), "Connection lost: " + refused.Text + "; reconnecting in 1 s");
    EXPECT_EQ(Main->Gateway().State(), TLinkState::Lost);
    ExpectConnectedState(true, "Disconnect");
}

// A relay client beside the gateway.
class MainRelayTest : public MainTCPTest {
protected:
    // Leaves the window connected and the debug cursor at the end, so each relay test sees only
    // its own lines.
    void SetUp() override {
        MainTCPTest::SetUp();
        GatewayPeer = ConnectGateway();
        ASSERT_NE(GatewayPeer, nullptr);
        NewDebugLines();
    }
    // waitForConnected is satisfied by the system's handshake, before the window has taken the
    // connection from its queue. The debug line is the proof that the relay accepted it, and the
    // client's own port in it tells one client from another. Returns null if either step times
    // out.
    std::unique_ptr<QTcpSocket> ConnectClient() {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, Main->AppSettings().RelayPort);
        if (!client->waitForConnected(Timeout))
            return nullptr;
        const TDebugLine accepted{
            "INFO", QStringLiteral("Incoming connection from 127.0.0.1, port %1").arg(client->localPort())};
        return WaitForDebugLine(accepted) ? std::move(client) : nullptr;
    }
    quint16 RelayPort() const { return Main->AppSettings().RelayPort; }

    QTcpSocket* GatewayPeer = nullptr;
};

TEST_F(MainRelayTest, ClientGetsGatewayLinesAndItsLinesReachTheGateway) {
    Click(Item("tbGatewayMode"));
    EXPECT_EQ(NewDebugLines(),
              (std::vector<TDebugLine>{{"INFO", QStringLiteral("Listening on port %1").arg(RelayPort())}}));
    auto client = ConnectClient();
    ASSERT_NE(client, nullptr);
    // A second client that sends nothing. The check at the end expects it to receive nothing
    // either, neither the gateway's line nor what the first client sends.
    auto idle = ConnectClient();
    ASSERT_NE(idle, nullptr);

    // "1;1;1" has too few fields to be relayed. Both lines go out in one write with the short one
    // first, so if it were passed on, the read below would return it in place of the complete
    // line.
    GatewayPeer->write("1;1;1\n0;0;3;0;9;gateway ready\n");
    EXPECT_EQ(ReadLine(*client), "0;0;3;0;9;gateway ready\n");

    client->write("5;1;1;0;2;1\n");
    EXPECT_EQ(ReadLine(*GatewayPeer), "5;1;1;0;2;1\n");
    // A client's line is logged twice: FWD when it comes in through the relay and TX when it goes
    // out to the gateway.
    const auto lines = DebugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), TDebugLine{"FWD", "5;1;1;0;2;1"}), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), TDebugLine{"TX", "5;1;1;0;2;1"}), lines.end());
    const int rows = GridRows(*Main, "sgInput");
    // Stops the test here if the grid is empty, as rows - 1 would otherwise be -1 below.
    ASSERT_GT(rows, 0);
    EXPECT_EQ(GridCell(*Main, "sgInput", rows - 1, 2), "TX");
    // Only the part before the first space is compared: the cell starts with the node number, the
    // 5 that opens the client's line.
    EXPECT_EQ(GridCell(*Main, "sgInput", rows - 1, 3).section(' ', 0, 0), "5");
    EXPECT_EQ(idle->bytesAvailable(), 0);
    EXPECT_EQ(client->bytesAvailable(), 0) << "the short line must not be relayed";
}

TEST_F(MainRelayTest, TakenPortGivesTheErrorLineAndTheButtonStaysDown) {
    // Takes the relay's port first, so that the window's own attempt to listen must fail.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, RelayPort()));
    Click(Item("tbGatewayMode"));
    EXPECT_EQ(
        NewDebugLines(),
        (std::vector<TDebugLine>{{"ERROR", QStringLiteral("Cannot listening on port %1").arg(RelayPort())}}));
    EXPECT_TRUE(Item("tbGatewayMode")->isChecked());
}

TEST_F(MainRelayTest, ReconnectingTheGatewayClosesTheRelayButLeavesTheButtonDown) {
    Click(Item("tbGatewayMode"));
    auto client = ConnectClient();
    ASSERT_NE(client, nullptr);

    // The first click disconnects and leaves the relay listening; the second connects again, and
    // that is the step that closes the relay and its clients.
    Click(Item("tbConnect"));
    EXPECT_TRUE(Main->Relay().IsListening()) << "disconnecting the gateway leaves the relay running";
    EXPECT_FALSE(Item("tbGatewayMode")->isEnabled());
    Click(Item("tbConnect"));
    EXPECT_FALSE(Main->Relay().IsListening());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }, Timeout));
    EXPECT_TRUE(Item("tbGatewayMode")->isChecked());
    EXPECT_TRUE(Item("tbGatewayMode")->isEnabled());

    // The button is still down although the relay is closed. One click therefore only releases it,
    // and the second one starts listening again.
    Click(Item("tbGatewayMode"));
    Click(Item("tbGatewayMode"));
    EXPECT_TRUE(Main->Relay().IsListening());
}

// A relay open to one network that the test's loopback clients are not in.
// Found by flooding the relay with Logging on: the log grew by gigabytes in a minute.
class MainRelayFloodTest : public MainRelayTest {
protected:
    // Set in the constructor because SetUp, which writes the settings file, runs after it. The
    // checks match these keys: no file above 1,000,000 bytes and at most two files.
    MainRelayFloodTest() { MoreStatus = "LOGMAXSIZE=1\nLOGFILES=2\n"; }

    // Random bytes, the same line over and over, empty lines and lines too long to keep.
    static QByteArray Flood() {
        // A fixed seed gives the same bytes on each run, so a failure can be repeated.
        std::mt19937 random(25);
        QByteArray flood;
        // Each round holds 100 random lines, 500 equal ones, 1000 empty ones and a single overlong
        // one. That makes 1601 lines a round and 64,040 in all.
        for (int round = 0; round < 40; ++round) {
            for (int i = 0; i < 100; ++i) {
                // Lengths run from 10 to 2009 bytes. Newlines among the random bytes are replaced
                // by spaces further down, so that each piece stays one line.
                QByteArray line(int(random() % 2000) + 10, '\0');
                for (char& byte : line)
                    byte = char(random() % 256);
                flood += line.replace('\n', ' ') + '\n';
            }
            flood += QByteArray("5;1;1;0;2;1\n").repeated(500);
            flood += QByteArray(1000, '\n');
            // Goes 1000 bytes past the most the program keeps while it waits for a line to end.
            flood += QByteArray(TZarnet::MaxPendingBytes + 1000, 'x') + '\n';
        }
        return flood;
    }
    // Checks the size of each file while joining them. The order of the files doesn't matter, as
    // the test only searches the text.
    QByteArray LogText() const {
        QByteArray text;
        for (const QFileInfo& file : QDir(Folder.path()).entryInfoList({"Zarnet_*.log"}, QDir::Files)) {
            EXPECT_LE(file.size(), 1'000'000) << file.fileName().toStdString();
            QFile log(file.filePath());
            if (log.open(QIODevice::ReadOnly))
                text += log.readAll();
        }
        return text;
    }
};

TEST_F(MainRelayFloodTest, TheLogStaysWithinItsFilesAndSummarisesWhatRepeats) {
    Click(Item("tbLogging"));
    Click(Item("tbGatewayMode"));
    auto client = ConnectClient();
    ASSERT_NE(client, nullptr);
    // The closing line differs from the rest of the flood. Once it appears as FWD, the relay has
    // worked through everything sent before it. The wait gets 60 s, since the whole flood must
    // pass first.
    client->write(Flood() + "5;1;1;0;2;end\n");
    ASSERT_TRUE(RunUntil([&] { return Occurrences({"FWD", "5;1;1;0;2;end"}) > 0; }, 60000));
    Click(Item("tbLogging")); // summarises what is still being counted

    EXPECT_LE(QDir(Folder.path()).entryList({"Zarnet_*.log"}, QDir::Files).size(), 2);
    const QByteArray log = LogText();
    // Each category must have at least one summary, in the form "FWD, tab, … 1,499 more such lines
    // in the last 2 s". The count may contain commas.
    for (const char* summary : {"FWD\t\u2026 ", "TX\t\u2026 ", "ERROR\t\u2026 "})
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(summary) +
                                       "[0-9,]+ more such lines in the last [0-9]+ s\r\n")
                        .match(QString::fromUtf8(log))
                        .hasMatch())
            << summary;
    // Unlike the repeated lines, this one must be written out in full and not vanish into a count.
    EXPECT_TRUE(log.contains("FWD\t5;1;1;0;2;end\r\n"));
}

class MainRelayAllowTest : public MainRelayTest {
protected:
    MainRelayAllowTest() { MoreCommunication = "RELAYALLOW=10.0.0.0/8\n"; }
};

TEST_F(MainRelayAllowTest, ClientOutsideTheListIsRefusedAndNothingItSendsReachesTheGateway) {
    Click(Item("tbGatewayMode"));
    NewDebugLines();
    QTcpSocket outsider;
    // ConnectClient can't be used, as it waits for the line of an accepted client. The connect
    // itself still succeeds: the system completes it before the relay looks at the address.
    outsider.connectToHost(QHostAddress::LocalHost, RelayPort());
    ASSERT_TRUE(outsider.waitForConnected(Timeout));
    // Sent before the event loop runs, so the data is already on its way when the relay decides to
    // refuse.
    outsider.write("5;1;1;0;2;1\n");
    ASSERT_TRUE(outsider.waitForBytesWritten(Timeout));
    const TDebugLine refused{"INFO", "Relay client 127.0.0.1 refused (not in RELAYALLOW)"};
    ASSERT_TRUE(WaitForDebugLine(refused));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return outsider.state() == QAbstractSocket::UnconnectedState; }, Timeout));

    // The first line the gateway gets is the window's own.
    Click(Item("tbDiscover"));
    EXPECT_EQ(ReadLine(*GatewayPeer), "255;255;3;0;20;0\n");
    EXPECT_EQ(NewDebugLines(), (std::vector<TDebugLine>{refused, {"TX", "255;255;3;0;20;0"}}));
}

TEST_F(MainRelayAllowTest, ListChangedInTheSettingsTakesEffectAndNamesItsFaults) {
    // tbSettingsClick returns only after the dialog is closed. The input is therefore queued
    // beforehand and runs in the dialog's own event loop.
    QTimer::singleShot(0, Settings, [this] {
        Settings->PageControl1->setCurrentWidget(Settings->tsRelay);
        Settings->edRelayAllow->setPlainText("10.0.0.0/8, 127.0.0.1, nope");
        Settings->btOk->click();
    });
    Main->tbSettingsClick();
    EXPECT_EQ(Main->AppSettings().RelayAllow, "10.0.0.0/8, 127.0.0.1, nope");
    EXPECT_EQ(NewDebugLines(),
              (std::vector<TDebugLine>{
                  {"ERROR", "RELAYALLOW entry \"nope\" is not an address or address range: ignored"}}));
    Click(Item("tbGatewayMode"));
    EXPECT_NE(ConnectClient(), nullptr);

    NewDebugLines();
    // OK without an edit: the faulty entry is still in the list, but only a change makes the
    // program report it.
    QTimer::singleShot(0, Settings, [this] { Settings->btOk->click(); });
    Main->tbSettingsClick();
    EXPECT_EQ(NewDebugLines(), std::vector<TDebugLine>{}) << "an unchanged list is not told again";
}

// Key is the text added to the COMMUNICATION section; Lines are the debug lines it must cause, in
// order, with none besides.
struct TAllowListStartCase {
    const char* Name;
    QByteArray Key;
    std::vector<TDebugLine> Lines;
};

// A case prints as its name.
void PrintTo(const TAllowListStartCase& c, std::ostream* out) {
    *out << c.Name;
}

class MainRelayAllowStart : public MainLinksTest,
                            public ::testing::WithParamInterface<TAllowListStartCase> {};

TEST_P(MainRelayAllowStart, TellsWhatIsWrongWithTheListWhileReadingTheSettings) {
    StartWindow(GetParam().Key);
    const std::vector<TDebugLine> lines = DebugLines();
    // These two lines enclose the place where the list is read. If the first is missing, find
    // returns the end and the ASSERT_LT stops the test before first + 1 is formed.
    const auto first = std::find(lines.begin(), lines.end(), TDebugLine{"INFO", "AutoFW=FALSE"});
    const auto last = std::find(lines.begin(), lines.end(), TDebugLine{"STARTUP", "INI file loaded"});
    ASSERT_LT(first, last);
    EXPECT_EQ(std::vector<TDebugLine>(first + 1, last), GetParam().Lines);
}

// Expected whenever the key is present but yields no usable entry, be it empty or all malformed. A
// settings file without the key doesn't cause it.
const TDebugLine LoopbackOnly{"INFO",
                              "RELAYALLOW names no valid address: the relay serves this computer only"};

TDebugLine Malformed(const char* entry) {
    return {"ERROR",
            QStringLiteral("RELAYALLOW entry \"%1\" is not an address or address range: ignored").arg(entry)};
}

// "Default" has no RELAYALLOW key while "Empty" has one without a value, and the two must behave
// differently. Malformed entries are told one by one in list order; "192.168.1" counts as one
// because it has only three parts. The lambda makes the case names part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Lists, MainRelayAllowStart,
    ::testing::Values(TAllowListStartCase{"Default", {}, {}},
                      TAllowListStartCase{"Valid", "RELAYALLOW=10.0.0.0/8, fe80::/10\n", {}},
                      TAllowListStartCase{"SomeMalformed",
                                          "RELAYALLOW=10.0.0.0/8, bogus, 192.168.1\n",
                                          {Malformed("bogus"), Malformed("192.168.1")}},
                      TAllowListStartCase{
                          "AllMalformed", "RELAYALLOW=bogus\n", {Malformed("bogus"), LoopbackOnly}},
                      TAllowListStartCase{"Empty", "RELAYALLOW=\n", {LoopbackOnly}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The program on one end of a pseudo-terminal, the test as the gateway on the other.
class MainSerialTest : public MainLinksTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Pty.Ok());
        // The window opens the slave end by its path like any serial device, while the test talks
        // through the master end.
        StartWindow("TCPACTIVE=0\nCOM=" + Pty.SlavePath.toLocal8Bit() + "\n");
    }
    // A line can arrive in pieces, so they are collected until the text ends in a newline. On a
    // timeout the part received so far is returned and the caller's comparison fails, which is why
    // the wait's own result is dropped.
    QByteArray ReadLine() {
        QByteArray got;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                got += Pty.Received();
                return got.endsWith('\n');
            },
            Timeout));
        return got;
    }

    TPtyPair Pty;
};

TEST_F(MainSerialTest, ConnectDrainsTheDeviceThenAnswersAnIDRequest) {
    // Written while no one has the device open for reading. It waits in the terminal's buffer and
    // would be taken for fresh traffic if connecting didn't flush it.
    Pty.Send("0;0;3;0;9;stale line before connecting\n");
    NewDebugLines();
    Click(Item("tbConnect"));
    // Opening a serial device finishes within the click, so all three lines are there at once,
    // where a TCP link has to wait for the last one.
    EXPECT_EQ(NewDebugLines(), (std::vector<TDebugLine>{{"INFO", "Connecting to " + Pty.SlavePath + "\u2026"},
                                                        {"INFO", "Flushing FIFO"},
                                                        {"INFO", "Connected to " + Pty.SlavePath}}));
    EXPECT_EQ(Panel0(), "Connected to " + Pty.SlavePath);
    ExpectConnectedState(true, "Disconnect");

    Pty.Send("255;255;3;0;3;\n");
    EXPECT_EQ(ReadLine(), "255;255;3;0;4;1\n");
    EXPECT_EQ(GridRows(*Main, "sgInput"), 2);
    // Searches the whole list and not only the new lines, so the old text can't have slipped in at
    // an earlier moment.
    for (const TDebugLine& line : DebugLines())
        EXPECT_FALSE(line.Text.contains("stale")) << line;
}

TEST_F(MainSerialTest, VanishedDeviceIsOneErrorAndTheNextClickDisconnects) {
    Click(Item("tbConnect"));
    NewDebugLines();
    Pty.CloseMaster();
    const TDebugLine lost{"ERROR", "Connection to " + Pty.SlavePath + " lost: the device hung up"};
    ASSERT_TRUE(WaitForDebugLine(lost));
    // A closed port tells nothing more: once the events queued until now have run, the line
    // stands alone.
    RunQueuedEvents();
    EXPECT_EQ(NewDebugLines(), std::vector<TDebugLine>{lost});
    EXPECT_EQ(Panel0(), "Connection lost: the device hung up; reconnecting in 1 s");
    ExpectConnectedState(true, "Disconnect");
    Click(Item("tbConnect"));
    EXPECT_EQ(NewDebugLines(), (std::vector<TDebugLine>{{"INFO", "Disconnected"}}));
    ExpectConnectedState(false, "Connect");
}

TEST_F(MainSerialTest, GatewayThatStopsReadingGivesOneErrorLinePerStall) {
    Click(Item("tbConnect"));
    // 10 characters of header and 990 of payload make 1000 bytes. The 1200 lines come to about 1.2
    // MB that nobody reads, more than the link takes, so many lines are dropped under a single
    // error.
    const std::string line = "1;1;1;0;2;" + std::string(990, '1');
    for (int i = 0; i < 1200; ++i)
        Main->Controller().SendToGateway(line);
    const auto lines = DebugLines();
    const auto stalls =
        std::count(lines.begin(), lines.end(),
                   TDebugLine{"ERROR", "The gateway link is not keeping up: lines are dropped"});
    EXPECT_EQ(stalls, 1);
}

TEST_F(MainSerialTest, SettingsOkAppliesTheSpeedToTheOpenPortAtOnce) {
    Click(Item("tbConnect"));
    ASSERT_EQ(Pty.SlaveSpeed(), speed_t(B115200));
    // The dialog is modal here too: the choice and the click on OK are queued before it opens.
    QTimer::singleShot(0, Settings, [this] {
        Settings->cbBaudRate->setCurrentText("57600");
        Settings->btOk->click();
    });
    // Called directly, because the Settings action is disabled while the link is wanted and a
    // click on it would do nothing.
    Main->tbSettingsClick();
    EXPECT_EQ(Main->AppSettings().SpeedIndex, 3);
    EXPECT_EQ(Pty.SlaveSpeed(), speed_t(B57600));
}

TEST_F(MainLinksTest, NoDeviceChosenIsOneErrorAndTheButtonComesUp) {
    StartWindow("TCPACTIVE=0\nCOM=\n");
    NewDebugLines();
    const QString text = "Cannot connect: no serial device chosen \u2014 choose one in Settings";
    // The second round shows that the button really came up: had it stayed down, the click would
    // be a disconnect and log "Disconnected" instead of the same error.
    for (int click = 0; click < 2; ++click) {
        Click(Item("tbConnect"));
        EXPECT_EQ(NewDebugLines(), (std::vector<TDebugLine>{{"ERROR", text}})) << "click " << click;
        EXPECT_EQ(Panel0(), text);
        EXPECT_EQ(Control<QLabel>(*Main, "sbPanel0")->toolTip(), text);
        EXPECT_FALSE(Main->Gateway().SecondsToRetry());
        ExpectConnectedState(false, "Connect");
    }
}

// A shown tooltip keeps the text it was shown with unless it is told: the countdown must not lag.
TEST_F(MainLinksTest, ShownTooltipOfTheStatusFollowsTheCountdown) {
    const TClosedPort closed;
    StartWindow("TCPACTIVE=1\nIP=127.0.0.1\nPORT=" + QByteArray::number(closed.Port()) + "\n");
    // Set before the click, so that the timing already applies to the first failed attempt.
    Main->Gateway().SetTiming(std::chrono::milliseconds(100), std::chrono::milliseconds(3000));
    Main->show();
    auto* panel = Control<QLabel>(*Main, "sbPanel0");
    Click(Item("tbConnect"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Panel0().contains("reconnecting in"); }, Timeout));
    // No mouse rests on the label, so the tooltip is opened by hand with the text of this moment.
    QToolTip::showText(panel->mapToGlobal(QPoint(4, 4)), panel->toolTip(), panel);
    ASSERT_TRUE(QToolTip::isVisible());
    const QString shown = Panel0();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Panel0() != shown; }, Timeout));
    // Two separate things must follow: the popup already on the screen, and the label's property,
    // which the next popup would use.
    EXPECT_EQ(QToolTip::text(), Panel0());
    EXPECT_EQ(panel->toolTip(), Panel0());
    QToolTip::hideText();
}

// A broker that wants a password, and no keyring: what the settings page is given lasts the run.
class MainMQTTTest : public MainLinksTest {
protected:
    void SetUp() override {
        // Points the session bus to a socket that doesn't exist, so no keyring can answer. It is
        // set before the window is built and applies to the whole process; it isn't restored
        // afterwards.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zarnet-test-bus");
        ASSERT_TRUE(Broker.AddUser("zar", "s3cret"));
        ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
        // The file names the user but no password, so each test must supply one on the settings
        // page or go without.
        StartWindow("[MQTT]\nACTIVE=1\nPORT=" + QByteArray::number(Broker.Port()) + "\nUSER=zar\n");
    }
    QString Target() const { return QStringLiteral("MQTT broker 127.0.0.1:%1").arg(Broker.Port()); }

    // The keyring's own reason stands in the brackets.
    static bool TellsNoKeyring(const TDebugLine& line) {
        // Only the start and the end are compared, since the reason in between depends on the
        // system.
        return line.Category == "INFO" && line.Text.startsWith("No keyring answers (") &&
               line.Text.endsWith("): the MQTT password is kept for this run only");
    }

    TMosquittoBroker Broker;
};

TEST_F(MainMQTTTest, PasswordGivenOnTheSettingsPageOpensTheBrokerAndNeverReachesTheFile) {
    QTimer::singleShot(0, Settings, [this] {
        Settings->PageControl1->setCurrentWidget(Settings->tsMQTT);
        // The keyring is asked in the background. The label stays empty until the outcome is
        // known, and only then is the password typed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Settings->lbMQTTKeyring->text().isEmpty(); }, Timeout));
        QTest::keyClicks(Settings->edMQTTPassword, "s3cret");
        Settings->btOk->click();
    });
    Main->tbSettingsClick();
    NewDebugLines();
    Click(Item("tbConnect"));
    ASSERT_TRUE(WaitForDebugLine({"INFO", "Connected to " + Target()}));
    EXPECT_EQ(Panel0(), "Connected to " + Target());

    // Closing the window saves the settings. The user name in the file shows that the MQTT section
    // was written, which gives the missing password its meaning.
    Main->close();
    QFile ini(Folder.filePath("ZARController.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray saved = ini.readAll();
    EXPECT_TRUE(saved.contains("USER=zar"));
    EXPECT_FALSE(saved.contains("s3cret"));
}

// The connect waits for the keyring; a disconnect meanwhile leaves nothing to open when it answers.
TEST_F(MainMQTTTest, DisconnectWhileTheKeyringIsAskedOpensNothing) {
    NewDebugLines();
    // The two clicks follow each other without the event loop running between them, so the
    // disconnect comes before the keyring's answer can be handled.
    Click(Item("tbConnect"));
    Click(Item("tbConnect"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto lines = DebugLines();
            return std::any_of(lines.begin(), lines.end(), TellsNoKeyring);
        },
        Timeout));
    EXPECT_EQ(Main->Gateway().State(), TLinkState::Closed);
    const auto lines = NewDebugLines();
    // The answer is the only line: neither "Connecting" nor "Disconnected" is logged, because no
    // link had been started.
    ASSERT_EQ(lines.size(), 1u) << "nothing connected: " << ::testing::PrintToString(lines);
    EXPECT_TRUE(TellsNoKeyring(lines.front()));
    ExpectConnectedState(false, "Connect");
}

TEST_F(MainMQTTTest, RefusedLoginIsOneErrorInTheBrokersWordsAndTheButtonComesUp) {
    QTimer::singleShot(0, Settings, [this] {
        Settings->PageControl1->setCurrentWidget(Settings->tsMQTT);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Settings->lbMQTTKeyring->text().isEmpty(); }, Timeout));
        QTest::keyClicks(Settings->edMQTTPassword, "wrong");
        Settings->btOk->click();
    });
    Main->tbSettingsClick();
    NewDebugLines();
    Click(Item("tbConnect"));
    const QString text = "Cannot connect: not authorised \u2014 check the user and password in Settings";
    ASSERT_TRUE(WaitForDebugLine({"ERROR", text}));
    EXPECT_EQ(Panel0(), text);
    ExpectConnectedState(false, "Connect");
    // Unlike an unreachable host, a refused login isn't retried, as the same password would be
    // refused again.
    EXPECT_FALSE(Main->Gateway().SecondsToRetry());
    const auto lines = NewDebugLines();
    // Only errors are counted, because the line about the missing keyring may stand in the list as
    // well.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const TDebugLine& l) { return l.Category == "ERROR"; }),
        1);
}

TEST_F(MainLinksTest, SettingsDialogClosedWithoutOkChangesNothing) {
    StartWindow("TCPACTIVE=0\nCOM=COM42\n");
    const TAppSettings before = Main->AppSettings();
    QTimer::singleShot(0, Settings, [this] {
        Settings->cbTCPactive->setChecked(true);
        Settings->cbZARControllerDebug->setChecked(false);
        // Closed without OK, so both edits above must be thrown away.
        Settings->close();
    });
    Main->tbSettingsClick();
    EXPECT_EQ(Main->AppSettings().TCPActive, before.TCPActive);
    EXPECT_EQ(Main->AppSettings().COM, "COM42");
    EXPECT_TRUE(DebugTabVisible());
}

TEST_F(MainLinksTest, SettingsDialogOkTakesTheModeAndHidesTheDebugTab) {
    StartWindow("TCPACTIVE=0\n");
    QTimer::singleShot(0, Settings, [this] {
        Settings->cbTCPactive->setChecked(true);
        Settings->cbZARControllerDebug->setChecked(false);
        Settings->cbUTCtime->setChecked(true);
        Settings->btOk->click();
    });
    Main->tbSettingsClick();
    // The settings, the core and the tabs are each checked, since OK has to reach all three.
    EXPECT_TRUE(Main->AppSettings().TCPActive);
    EXPECT_TRUE(Main->Core().UTCTime);
    EXPECT_FALSE(DebugTabVisible());
}

// The update check against a responder on loopback.
class MainUpdateTest : public MainLinksTest {
protected:
    void SetUp() override {
        StartWindow({});
        TAppSettings settings = Main->AppSettings();
        // Redirects the check to the local responder before anything is asked. The program version
        // is fixed as well, so that the replies can be newer, equal or older than a known
        // 2.3.4.567.
        settings.UpdateEndpoint = Http.Url("/update.php").toStdString();
        Main->Controller().ApplySettings(settings);
        Main->Core().ProgramVersion = {2, 3, 4, 567};
        // Nobody is there to press OK. The timer also fires while a message box is open, notes its
        // text and accepts it, so the test can go on and compare the texts later.
        QObject::connect(&BoxCloser, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                BoxTexts << box->text();
                box->accept();
            }
        });
        BoxCloser.start(10);
    }
    void Reply(const QByteArray& ini) { Http.Answer("/update.php", 200, {}, ini); }
    // Calls the timer's handler directly instead of waiting for the timer. The search covers the
    // whole list, so a second call in the same test would succeed on the UPDATE line of the first.
    bool RunCheck() {
        NewDebugLines();
        Main->timUpdateCheckTimer();
        return QTest::qWaitFor(
            [&] {
                const auto lines = DebugLines();
                return std::any_of(lines.begin(), lines.end(),
                                   [](const TDebugLine& line) { return line.Category == "UPDATE"; });
            },
            Timeout);
    }

    THttpResponder Http;
    QTimer BoxCloser;
    QStringList BoxTexts;
};

TEST_F(MainUpdateTest, NewerReplyShowsTheNoticeAndEnablesUpdate) {
    Reply("[general]\nmajor=2\nminor=3\nrelease=4\nbuild=568\n");
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(NewDebugLines(), (std::vector<TDebugLine>{{"UPDATE", "current=2.3.4.567 remote=2.3.4.568"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !BoxTexts.isEmpty(); }, Timeout));
    EXPECT_EQ(BoxTexts,
              QStringList{"New update available. Press update to download most recent ZARController "
                          "version."});
    EXPECT_TRUE(Item("tbUpdateSoftware")->isEnabled());
    // The request carries the running version. The reply names no download address, so the default
    // one must still be in place.
    EXPECT_EQ(Http.Requests, QStringList{"/update.php?current=2.3.4.567"});
    EXPECT_EQ(Main->UpdateChecker().DownloadURL, QString::fromStdString(TAppSettings().UpdateDownloadURL));
}

// Status and Body make up the responder's answer; Line is the one UPDATE text expected for it.
struct NoNoticeCase {
    const char* Name;
    int Status;
    QByteArray Body;
    const char* Line;
};

// A case prints as its name.
void PrintTo(const NoNoticeCase& c, std::ostream* out) {
    *out << c.Name;
}

class MainUpdateNoNotice : public MainUpdateTest, public ::testing::WithParamInterface<NoNoticeCase> {};

TEST_P(MainUpdateNoNotice, OnlyTheUpdateLine) {
    Http.Answer("/update.php", GetParam().Status, {}, GetParam().Body);
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(NewDebugLines(), (std::vector<TDebugLine>{{"UPDATE", GetParam().Line}}));
    // The notice follows the UPDATE line within the same step, so it would have been shown by now.
    EXPECT_TRUE(BoxTexts.isEmpty());
    EXPECT_FALSE(Item("tbUpdateSoftware")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MainUpdateNoNotice,
    ::testing::Values(NoNoticeCase{"Same", 200, "[general]\nmajor=2\nminor=3\nrelease=4\nbuild=567\n",
                                   "current=2.3.4.567 remote=2.3.4.567"},
                      NoNoticeCase{"Older", 200, "[general]\nmajor=1\nminor=9\n",
                                   "current=2.3.4.567 remote=1.9.0.0"},
                      NoNoticeCase{"NotFound", 404, "missing", "current=2.3.4.567 remote=0.0.0.0"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MainUpdateTest, UpdateOpensOnlyWebAddresses) {
    TUrlRecorder browser;
    // With handlers for both schemes nothing is really launched, and a "file" address that was
    // opened by mistake would be recorded and seen.
    QDesktopServices::setUrlHandler("https", &browser, "Open");
    QDesktopServices::setUrlHandler("file", &browser, "Open");
    Main->UpdateChecker().DownloadURL = "https://downloads.example.net/zar.zip";
    // No check has run to enable the action, and a disabled one would ignore the clicks.
    Item("tbUpdateSoftware")->setEnabled(true);
    NewDebugLines();
    Click(Item("tbUpdateSoftware"));
    Main->UpdateChecker().DownloadURL = "file:///usr/bin/xterm";
    Click(Item("tbUpdateSoftware"));
    // The handlers are registered for the whole program, so they are removed before the local
    // recorder goes away.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(browser.Opened, QList<QUrl>{QUrl("https://downloads.example.net/zar.zip")});
    EXPECT_EQ(NewDebugLines(), (std::vector<TDebugLine>{{"ERROR", "Not opening the download address "
                                                                  "\"file:///usr/bin/xterm\": only http and "
                                                                  "https addresses are opened"}}));
}

TEST_F(MainLinksTest, UpdateCheckIsArmedOnlyWhenAutoUpdateIsOn) {
    StartWindow({});
    EXPECT_FALSE(Control<QTimer>(*Main, "timUpdateCheck")->isActive());
    // The first window must be gone before its settings file is replaced, so that it can't write
    // to the new one. Opening for writing empties the file, leaving AUTOUPDATE=1 as its only key.
    Main.reset();
    QFile ini(Folder.filePath("ZARController.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[COMMUNICATION]\nAUTOUPDATE=1\n");
    ini.close();
    TfrmMain main(TProgramFiles::InOneFolder(Folder.path()));
    EXPECT_TRUE(Control<QTimer>(main, "timUpdateCheck")->isActive());
    // The delay is a whole number of seconds from 5 to 14. Only the armed timer is examined; the
    // test doesn't wait for it to fire.
    EXPECT_GE(Control<QTimer>(main, "timUpdateCheck")->interval(), 5000);
    EXPECT_LE(Control<QTimer>(main, "timUpdateCheck")->interval(), 14000);
    EXPECT_EQ(Control<QTimer>(main, "timUpdateCheck")->interval() % 1000, 0);
}

} // namespace

#include "MainLinksTest.moc"
