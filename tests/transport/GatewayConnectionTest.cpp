/*
 * Drives a gateway connection over TCP, serial and MQTT against live peers on this machine and
 * checks its states, log lines, status texts and received data. The base fixture listens to the
 * connection and records what it reports; the derived fixtures first bring up a peer and then hand
 * over matching settings, which must happen before a test calls Connect. Sockets and retry timers
 * work only while the event loop runs, so the tests wait with QTest::qWaitFor and never simply
 * sleep. Most tests then break the link, or keep it from opening, and compare the recorded history
 * with the expected one.
 */
#include "PtyPair.h"
#include "transport/uGatewayConnection.h"
#include "transport/uMQTTClient.h"
#include "transport/uPeerAddress.h"
#include "uClosedPort.h"
#include "uMosquittoBroker.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

using namespace std::chrono_literals;
using ::testing::MatchesRegex;

namespace {

// Milliseconds, as an upper limit. A wait ends as soon as its condition holds, so a larger value
// slows down only the tests that fail.
constexpr int Timeout = 15000;

// The switch has no default label, so the compiler can warn when a state is added without a
// letter. Closed leaves through the return at the end.
char Letter(TLinkState state) {
    switch (state) {
    case TLinkState::Connecting:
        return 'C';
    case TLinkState::Open:
        return 'O';
    case TLinkState::Lost:
        return 'L';
    case TLinkState::Closed:
        break;
    }
    return 'X';
}

// The owner with short pauses, and all it tells recorded: its states as letters (C connecting,
// O open, L lost, X closed) and its log lines as "CATEGORY text".
class GatewayConnectionTest : public ::testing::Test {
protected:
    GatewayConnectionTest() {
        // The first value is the length of one step of the pause, the second the time limit of an
        // attempt. With 10 ms the pauses of 1, 2 and 4 steps last 10, 20 and 40 ms, so several
        // retries fit into a short test.
        Connection.SetTiming(10ms, 3000ms);
        QObject::connect(&Connection, &TGatewayConnection::StateChanged,
                         [this](TLinkState state) { States += Letter(state); });
        QObject::connect(&Connection, &TGatewayConnection::Log,
                         [this](const QString& category, const QString& text) {
                             Lines.push_back((category + " " + text).toStdString());
                         });
        // Data may arrive in pieces of any size, so the pieces are joined and the tests look at
        // the whole.
        Connection.SetReceiveHandler([this](const std::string& data) { Received += data; });
    }

    // Looks at the state only between rounds of the event loop, so it can miss one that is passed
    // through quickly. States holds every reported change and is the place to check a sequence.
    bool WaitForState(TLinkState state) {
        return QTest::qWaitFor([&] { return Connection.State() == state; }, Timeout);
    }
    // Searches everything received since the test began, so text that came before the call counts
    // too. Use text that has not occurred yet when waiting for something new.
    bool WaitForReceived(const std::string& data) {
        return QTest::qWaitFor([&] { return Received.find(data) != std::string::npos; }, Timeout);
    }
    // The log lines of one category.
    std::vector<std::string> LinesOf(const std::string& category) const {
        std::vector<std::string> found;
        for (const std::string& line : Lines)
            if (line.starts_with(category + " "))
                found.push_back(line);
        return found;
    }
    // Starts from default settings and replaces the connection's whole set, so changes a test made
    // earlier are lost.
    void UseTCP(quint16 port) {
        TGatewaySettings settings;
        settings.TCPActive = true;
        settings.IP = "127.0.0.1";
        settings.Port = port;
        Connection.SetSettings(settings);
    }

    TGatewayConnection Connection;
    std::string States;
    std::vector<std::string> Lines;
    std::string Received;
};

// Attempts count from 1, hence the index attempt - 1. Attempt 5 waits 16 s; doubling would give 32
// s for attempt 6, which the limit cuts to 30 s.
TEST(ReconnectDelay, DoublesFromOneSecondUpToThirty) {
    const int expected[] = {1, 2, 4, 8, 16, 30, 30, 30};
    for (int attempt = 1; attempt <= 8; ++attempt)
        EXPECT_EQ(ReconnectDelaySeconds(attempt), expected[attempt - 1]) << "attempt " << attempt;
}

struct StatusCase {
    const char* Name;
    TLinkState State;
    QString Reason;
    // Empty when no retry is pending; the countdown is then left out of the text.
    std::optional<int> Seconds;
    QString Text;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.Name;
}

class StatusText : public ::testing::TestWithParam<StatusCase> {};

// The text comes from a free function of state, target, reason and seconds, so each combination
// can be tested without a connection.
TEST_P(StatusText, TellsTheStateTargetReasonAndCountdown) {
    EXPECT_EQ(ConnectionStatusText(GetParam().State, "10.0.0.5:5003", GetParam().Reason, GetParam().Seconds),
              GetParam().Text);
}

// The reason changes the wording of a closed link: without one it is "Disconnected", with one it
// is "Cannot connect:" and the reason. A lost link always names its reason here and adds the
// countdown only if seconds are given, as in "reconnecting in 16 s".
INSTANTIATE_TEST_SUITE_P(
    States, StatusText,
    ::testing::Values(
        StatusCase{"Closed", TLinkState::Closed, {}, {}, "Disconnected"},
        StatusCase{"Connecting", TLinkState::Connecting, {}, {}, "Connecting to 10.0.0.5:5003\u2026"},
        StatusCase{"Open", TLinkState::Open, {}, {}, "Connected to 10.0.0.5:5003"},
        StatusCase{
            "LostForGood", TLinkState::Lost, "Connection refused", {}, "Connection lost: Connection refused"},
        StatusCase{"LostAndWaiting", TLinkState::Lost, "Connection refused", 16,
                   "Connection lost: Connection refused; reconnecting in 16 s"},
        StatusCase{"SettingsCannotWork",
                   TLinkState::Closed,
                   "port 0 is no port to connect to",
                   {},
                   "Cannot connect: port 0 is no port to connect to"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A TCP gateway on loopback that can go away and come back on the same port.
class TCPGatewayConnection : public GatewayConnectionTest {
protected:
    void SetUp() override {
        // No port is given, so the system picks a free one. It is kept in Port because the tests
        // need it again after the server has closed.
        ASSERT_TRUE(Gateway.listen(QHostAddress::LocalHost));
        Port = Gateway.serverPort();
        Target = "127.0.0.1:" + std::to_string(Port);
        UseTCP(Port);
    }
    // The event loop runs meanwhile: the owner's reconnection needs it.
    QTcpSocket* Accept() {
        // Gives nullptr when nobody connects in time, so callers must check before using the
        // socket.
        if (!QTest::qWaitFor([&] { return Gateway.hasPendingConnections(); }, Timeout))
            return nullptr;
        // The socket is a child of the server object, which deletes it; the tests must not.
        return Gateway.nextPendingConnection();
    }
    // The gateway reboots: its connection and its port close.
    void GoAway(QTcpSocket* peer) {
        // Closing the server only stops it listening. Connections it has already accepted stay
        // open, so the peer has to be closed as well.
        Gateway.close();
        peer->close();
    }
    // Connects, then the gateway goes away.
    void ConnectAndLose() {
        // A failed ASSERT leaves only this helper and not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        Connection.Connect();
        QTcpSocket* peer = Accept();
        ASSERT_NE(peer, nullptr);
        // The server can accept before the connection has reported Open. Waiting for that makes
        // the next step the loss of an open link and not a failed connect.
        ASSERT_TRUE(WaitForState(TLinkState::Open));
        GoAway(peer);
        ASSERT_TRUE(WaitForState(TLinkState::Lost));
    }

    QTcpServer Gateway;
    quint16 Port = 0;
    std::string Target;
};

TEST_F(TCPGatewayConnection, GatewayThatComesBackIsReconnectedWithoutAClick) {
    Connection.Connect();
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(WaitForState(TLinkState::Open));
    EXPECT_EQ(Connection.StatusText().toStdString(), "Connected to " + Target);

    GoAway(peer);
    ASSERT_TRUE(WaitForState(TLinkState::Lost));
    // Two writes, because only the first refusal after a loss is logged; the list of errors below
    // has room for one such line.
    EXPECT_EQ(Connection.Write("0;0;3;0;2;\n"), TWriteResult::NotOpen);
    EXPECT_EQ(Connection.Write("0;0;3;0;2;\n"), TWriteResult::NotOpen);
    // Keeps the port closed until some retries have failed, so that the history below has at least
    // one refused attempt in it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Connection.Attempt() >= 3; }, Timeout)) << "refused attempts";
    // The same port again, as the connection still holds its old settings.
    ASSERT_TRUE(Gateway.listen(QHostAddress::LocalHost, Port));
    QTcpSocket* again = Accept();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(WaitForState(TLinkState::Open));

    // COL is the first connect, its opening and the loss, each CL is a refused retry, and CO is
    // the one that succeeds. Two refusals would read COLCLCLCO. Their number depends on timing, so
    // the pattern leaves it open.
    EXPECT_THAT(States, MatchesRegex("COL(CL)+CO")) << States;
    EXPECT_EQ(Connection.Attempt(), 0) << "success resets the delay";
    // The list is complete: refused retries after the loss must add no error lines of their own.
    EXPECT_EQ(LinesOf("ERROR"),
              (std::vector<std::string>{
                  "ERROR Connection to " + Target + " lost: The remote host closed the connection",
                  "ERROR Not connected to " + Target + ": lines are not sent until the link is back"}));
    EXPECT_EQ(LinesOf("INFO").front(), "INFO Connecting to " + Target + "\u2026");
    // Index 2 because "Connecting to" and "Connected to" come first.
    EXPECT_EQ(LinesOf("INFO").at(2), "INFO Reconnecting to " + Target + " (attempt 1)");
    EXPECT_EQ(Lines.back(), "INFO Connected to " + Target);

    // The new connection carries both ways.
    again->write("0;0;3;0;14;Gateway ready\n");
    EXPECT_TRUE(WaitForReceived("0;0;3;0;14;Gateway ready\n"));
    ASSERT_EQ(Connection.Write("0;0;3;0;2;\n"), TWriteResult::Written);
    // The line is 11 bytes long with its line feed. TCP may deliver it in parts, so the read waits
    // until all of it is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->bytesAvailable() >= 11; }, Timeout));
    EXPECT_EQ(again->readAll(), "0;0;3;0;2;\n");
}

TEST_F(TCPGatewayConnection, UserCloseCancelsAPendingReconnection) {
    Connection.SetTiming(1000ms, 3000ms); // a pause long enough to close within it
    ASSERT_NO_FATAL_FAILURE(ConnectAndLose());
    // The first pause is one step, here 1000 ms, and so shows as 1 s. With the fixture's 10 ms the
    // retry could start before these checks are done.
    ASSERT_EQ(Connection.SecondsToRetry(), 1);
    EXPECT_EQ(Connection.StatusText(),
              "Connection lost: The remote host closed the connection; reconnecting in 1 s");

    Connection.Close();
    EXPECT_EQ(Connection.State(), TLinkState::Closed);
    EXPECT_FALSE(Connection.Wanted());
    EXPECT_EQ(Connection.SecondsToRetry(), std::nullopt);
    EXPECT_EQ(Connection.StatusText(), "Disconnected");
    // The close leads straight from L to X, with no further attempt in between.
    EXPECT_EQ(States, "COLX");
    EXPECT_EQ(Lines.back(), "INFO Disconnected");
    EXPECT_EQ(Connection.Write("0;0;3;0;2;\n"), TWriteResult::NotOpen);
    EXPECT_EQ(Connection.Write("0;0;3;0;2;\n"), TWriteResult::NotOpen);
    EXPECT_EQ(LinesOf("ERROR").back(),
              "ERROR Not connected to " + Target + ": lines are not sent until the link is back")
        << "a closed link refuses writes as a lost one does, once";
    // One error for the loss and one for the first refused write; the second write adds none.
    EXPECT_EQ(LinesOf("ERROR").size(), 2u);
}

TEST_F(TCPGatewayConnection, WithoutReconnectALossStays) {
    // Works on a copy of the current settings, which keeps the address and port that SetUp chose.
    TGatewaySettings settings = Connection.Settings();
    settings.Reconnect = false;
    Connection.SetSettings(settings);
    ASSERT_NO_FATAL_FAILURE(ConnectAndLose());
    // No retry is scheduled, so the status text below ends after the reason.
    EXPECT_EQ(Connection.SecondsToRetry(), std::nullopt);
    // This is what sets a loss without reconnection apart from a close by the user, after which
    // Wanted is false.
    EXPECT_TRUE(Connection.Wanted()) << "until the user clicks again";
    EXPECT_EQ(Connection.StatusText(), "Connection lost: The remote host closed the connection");
}

TEST_F(GatewayConnectionTest, RefusedFirstConnectIsOneErrorAndRetried) {
    const TClosedPort closed;
    UseTCP(closed.Port());
    const std::string target = "127.0.0.1:" + std::to_string(closed.Port());
    Connection.Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Connection.Attempt() >= 3; }, Timeout));
    // One error although several attempts failed: the repeated refusals are not logged as errors
    // again.
    EXPECT_EQ(LinesOf("ERROR"),
              (std::vector<std::string>{"ERROR Could not connect to " + target + ": Connection refused"}));
    // The first CL is the user's connect and the others are retries. The wait can end while an
    // attempt is under way, which leaves a C at the end.
    EXPECT_THAT(States, MatchesRegex("CL(CL)+C?"));
    EXPECT_EQ(Connection.Reason().toStdString(), "Could not connect to " + target + ": Connection refused");
}

// The status bar counts each pause down a second at a time, from its length to 1.
TEST_F(GatewayConnectionTest, CountdownShowsEverySecondOfEachPauseOnce) {
    const TClosedPort closed;
    UseTCP(closed.Port());
    std::vector<std::string> countdown;
    QObject::connect(&Connection, &TGatewayConnection::StatusTextChanged, [&](const QString& text) {
        // 18 is the length of "; reconnecting in ", so what is kept is the rest, such as "2 s".
        // Both numbers must change if the wording does. Texts without a countdown are passed over.
        if (const qsizetype at = text.indexOf("; reconnecting in "); at >= 0)
            countdown.push_back(text.mid(at + 18).toStdString());
    });
    Connection.Connect();
    // Attempt 4 begins after three pauses, of 1, 2 and 4 steps, which show 1 + 2 + 4 = 7 texts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Connection.Attempt() >= 4; }, Timeout));
    // Cuts off what the fourth pause may already have added. Had there been fewer than seven
    // texts, the gap would be filled with empty strings and the comparison would fail.
    countdown.resize(7);
    // A step lasts only 10 ms here but is still shown as one second, so the whole countdown can be
    // checked quickly.
    EXPECT_EQ(countdown, (std::vector<std::string>{"1 s", "2 s", "1 s", "4 s", "3 s", "2 s", "1 s"}));
}

// A serial gateway behind a fixed name, as udev gives a USB adapter, on a pseudo-terminal.
class SerialGatewayConnection : public GatewayConnectionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        // The settings hold this name for the whole test, while the pseudo-terminal behind it is
        // replaced.
        Device = Folder.filePath("ttyGateway");
        PlugIn();
        TGatewaySettings settings;
        // Neither TCP nor MQTT is switched on, which leaves the serial device as the link.
        settings.COM = Device.toStdString();
        Connection.SetSettings(settings);
    }
    void PlugIn() {
        // Each call makes a new pseudo-terminal, whose own path may differ from the last one. Only
        // the link keeps the name stable.
        Pty = std::make_unique<TPtyPair>();
        ASSERT_TRUE(Pty->Ok());
        // Creating a link fails if the name is taken, so Unplug must have removed the old one
        // before a device is plugged in again.
        ASSERT_TRUE(QFile::link(Pty->SlavePath, Device));
    }
    void Unplug() {
        // The name goes first, so by the time the hang-up is noticed a retry finds no device under
        // it.
        QFile::remove(Device);
        Pty.reset();
    }

    QTemporaryDir Folder;
    QString Device;
    std::unique_ptr<TPtyPair> Pty;
};

TEST_F(SerialGatewayConnection, DeviceThatComesBackUnderItsNameIsReopened) {
    // Sent before the port is opened, to be found missing from Received further down.
    Pty->Send("0;0;3;0;9;from before the open\n");
    Connection.Connect();
    // No wait is needed: a serial device is opened within Connect, so the state and the three log
    // lines are there when it returns.
    ASSERT_EQ(Connection.State(), TLinkState::Open);
    const std::string device = Device.toStdString();
    EXPECT_EQ(Lines, (std::vector<std::string>{"INFO Connecting to " + device + "\u2026",
                                               "INFO Flushing FIFO", "INFO Connected to " + device}));

    Unplug();
    ASSERT_TRUE(WaitForState(TLinkState::Lost));
    // At least one retry has to meet the missing name before the device returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Connection.Attempt() >= 2; }, Timeout))
        << "the device is missing";
    PlugIn();
    ASSERT_TRUE(WaitForState(TLinkState::Open));
    EXPECT_THAT(States, MatchesRegex("COL(CL)+CO"));
    // Retries that found no device add no errors; the loss stays the only one.
    EXPECT_EQ(LinesOf("ERROR"),
              (std::vector<std::string>{"ERROR Connection to " + device + " lost: the device hung up"}));

    Pty->Send("0;0;3;0;14;Gateway ready\n");
    EXPECT_TRUE(WaitForReceived("0;0;3;0;14;Gateway ready\n"));
    EXPECT_EQ(Received.find("from before"), std::string::npos) << "drained at the open";
    ASSERT_EQ(Connection.Write("0;255;3;0;4;1\n"), TWriteResult::Written);
    QByteArray written;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each call gives what has arrived since the last, so the parts are added up until all
            // 14 bytes of the line are there.
            written += Pty->Received();
            return written.size() >= 14;
        },
        Timeout));
    EXPECT_EQ(written, "0;255;3;0;4;1\n");
}

// A missing device counts as lost and not as closed, since it may still be plugged in. The error
// says what failed, and the last line, of category INFO, gives the hint.
TEST_F(SerialGatewayConnection, MissingDeviceTellsWhyAndWhatToDo) {
    // SetUp has already plugged a device in, so it has to be taken away first.
    Unplug();
    Connection.Connect();
    ASSERT_EQ(Connection.State(), TLinkState::Lost);
    const QString path = Device;
    EXPECT_EQ(LinesOf("ERROR"),
              (std::vector<std::string>{"ERROR Could not open device " + path.toStdString()}));
    EXPECT_EQ(Lines.back(),
              ("INFO Device " + path + " does not exist: is the gateway plugged in?").toStdString());
}

// Settings that cannot work are told once and given up: nothing is left to retry.
struct SettingsFaultCase {
    const char* Name;
    TGatewaySettings Settings;
    // The complete status text. The error line is expected to be "ERROR " followed by the same
    // words.
    std::string Text;
};

void PrintTo(const SettingsFaultCase& c, std::ostream* out) {
    *out << c.Name;
}

TGatewaySettings TCPSettings(std::string host, uint16_t port) {
    TGatewaySettings settings;
    settings.TCPActive = true;
    settings.IP = std::move(host);
    settings.Port = port;
    return settings;
}

// The prefix has a valid default, so that only the row about wildcards needs to name one.
TGatewaySettings MQTTSettings(std::string host, uint16_t port, std::string subscribe = "zarnet-out") {
    TGatewaySettings settings;
    settings.MQTT.Active = true;
    settings.MQTT.Host = std::move(host);
    settings.MQTT.Port = port;
    settings.MQTT.Subscribe = std::move(subscribe);
    return settings;
}

// The fixture is already a ::testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in Test a second time as a base.
class SettingsFault : public GatewayConnectionTest,
                      public ::testing::WithParamInterface<SettingsFaultCase> {};

TEST_P(SettingsFault, IsOneErrorAndNoReconnection) {
    Connection.SetSettings(GetParam().Settings);
    Connection.Connect();
    // The fault is found within Connect: the state is final when it returns, with no event loop
    // run in between.
    EXPECT_EQ(Connection.State(), TLinkState::Closed);
    EXPECT_EQ(Connection.StatusText().toStdString(), GetParam().Text);
    EXPECT_EQ(LinesOf("ERROR"), (std::vector<std::string>{"ERROR " + GetParam().Text}));
    // Wanted goes back to false, unlike after a loss, because a retry with the same settings would
    // fail in the same way.
    EXPECT_FALSE(Connection.Wanted());
    EXPECT_EQ(Connection.SecondsToRetry(), std::nullopt);
    EXPECT_EQ(Connection.Attempt(), 0);
    EXPECT_EQ(Connection.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen);
    EXPECT_EQ(Connection.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen);
    const std::string target = Connection.Target().toStdString();
    EXPECT_EQ(LinesOf("ERROR"),
              (std::vector<std::string>{"ERROR " + GetParam().Text,
                                        "ERROR Not connected" + (target.empty() ? "" : " to " + target) +
                                            ": lines are not sent until the link is back"}))
        << "a write while given up is refused as on a closed link, once, and is no loss";
}

INSTANTIATE_TEST_SUITE_P(
    Links, SettingsFault,
    ::testing::Values(
        SettingsFaultCase{"SerialWithoutDevice",
                          {},
                          "Cannot connect: no serial device chosen \u2014 choose one in Settings"},
        SettingsFaultCase{"TCPHostThatIsNoAddress", TCPSettings("192.168.0.300", 5003),
                          "Cannot connect: \"192.168.0.300\" is not a host name or IP address \u2014 check "
                          "the gateway's IP and port in Settings"},
        SettingsFaultCase{"TCPHostWithABlank", TCPSettings("gate way", 5003),
                          "Cannot connect: \"gate way\" is not a host name or IP address \u2014 check the "
                          "gateway's IP and port in Settings"},
        SettingsFaultCase{"TCPWithoutHost", TCPSettings("", 5003),
                          "Cannot connect: no host name or address set \u2014 check the gateway's IP and "
                          "port in Settings"},
        SettingsFaultCase{"TCPPortZero", TCPSettings("127.0.0.1", 0),
                          "Cannot connect: port 0 is no port to connect to \u2014 check the gateway's IP "
                          "and port in Settings"},
        SettingsFaultCase{"MQTTHostThatIsNoAddress", MQTTSettings("10.0.0.256", 1883),
                          "Cannot connect: \"10.0.0.256\" is not a host name or IP address \u2014 check the "
                          "broker's host and port in Settings"},
        SettingsFaultCase{"MQTTPrefixWithAWildcard", MQTTSettings("127.0.0.1", 1883, "zarnet/#"),
                          "Cannot connect: the topic prefix \"zarnet/#\" holds a wildcard (+ or #) \u2014 "
                          "check the topic prefixes in Settings"}),
    [](const auto& info) { return std::string(info.param.Name); });

// An empty result means that nothing is wrong. A trailing dot, an underscore and letters outside
// ASCII must all pass, so the check may not be tightened to plain host name rules. The port is
// valid throughout, which leaves the host as the only thing tested.
TEST(PeerAddress, NamesAndAddressesThatCanBeTriedPass) {
    for (const char* host : {"192.168.0.5", "::1", "fe80::1", "gateway", "gw-1.example.org", "gateway.local.",
                             "b\u00fccher.example", "my_gateway"})
        EXPECT_EQ(CheckPeerAddress(host, 5003), "") << host;
}

// An MQTT gateway: the link on one side of a real broker, the test's own client on the other.
class MQTTGatewayConnection : public GatewayConnectionTest {
protected:
    void SetUp() override {
        // Read here, so a derived fixture must set WithPassword in its constructor; its test body
        // would be too late. Users are added before the broker starts.
        if (WithPassword) {
            ASSERT_TRUE(Broker.AddUser("zar", "s3cret"));
        }
        ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
        TGatewaySettings settings;
        settings.MQTT.Active = true;
        settings.MQTT.Port = Broker.Port();
        // Only the user is part of the settings. The password is given separately through
        // SetMQTTPassword.
        settings.MQTT.User = WithPassword ? "zar" : "";
        Connection.SetSettings(settings);
        Target = "MQTT broker 127.0.0.1:" + std::to_string(Broker.Port());
    }
    // The gateway's side: publishes lines and hears what the controller publishes.
    bool StartGateway() {
        Gateway = std::make_unique<TMQTTClient>();
        // Joins topic and payload with a blank, so one string in Heard shows both.
        Gateway->SetMessageHandler([this](std::span<const TMQTTMessage> messages) {
            for (const TMQTTMessage& message : messages)
                Heard.push_back(message.Topic + " " + message.Payload);
        });
        bool ready = false;
        QObject::connect(Gateway.get(), &TMQTTClient::Ready, [&ready] { ready = true; });
        // The same user and password are given whether or not the broker asks for them, so both
        // kinds of fixture can use this helper.
        Gateway->Connect({"127.0.0.1", Broker.Port(), {}, "zar", "s3cret", false, {}}, "zarnet-in/#");
        // Returns only once the client is ready, so that a caller can publish or expect to hear
        // something straight away.
        return QTest::qWaitFor([&] { return ready; }, Timeout);
    }
    void Publish(const std::string& topic, const std::string& payload) {
        std::string error;
        EXPECT_EQ(Gateway->Publish({topic, payload}, error), TWriteResult::Written) << error;
    }

    bool WithPassword = false;
    TMosquittoBroker Broker;
    std::string Target;
    std::unique_ptr<TMQTTClient> Gateway;
    std::vector<std::string> Heard;
};

TEST_F(MQTTGatewayConnection, MessagesAreLinesBothWaysAndMisfitsAreErrors) {
    ASSERT_TRUE(StartGateway());
    Connection.Connect();
    // The connection has to be open before anything is published: a broker passes an ordinary
    // message only to those subscribed at that moment.
    ASSERT_TRUE(WaitForState(TLinkState::Open));
    EXPECT_EQ(Lines, (std::vector<std::string>{"INFO Connecting to " + Target + "\u2026",
                                               "INFO Connected to " + Target}));

    // The second level is empty, so the topic does not give the five fields of a line although it
    // has enough slashes.
    Publish("zarnet-out/1//1/0/0", "21.5");
    // Passed on as it is, this payload would turn into two lines, the second being a forged
    // 1;1;1;0;0;99.
    Publish("zarnet-out/1/1/1/0/0", "21.5\n1;1;1;0;0;99");
    // The good message comes last, so waiting for it leaves time for the two before it to be
    // handled.
    Publish("zarnet-out/0/0/3/0/14", "Gateway startup complete.");
    ASSERT_TRUE(WaitForReceived("0;0;3;0;14;Gateway startup complete.\n"));
    // Compares everything received, which shows that no part of the dropped messages got through.
    EXPECT_EQ(Received, "0;0;3;0;14;Gateway startup complete.\n");
    EXPECT_EQ(LinesOf("ERROR"),
              (std::vector<std::string>{
                  "ERROR MQTT message on \"zarnet-out/1//1/0/0\" dropped: the topic is not "
                  "zarnet-out/N/S/C/A/T",
                  "ERROR MQTT message on \"zarnet-out/1/1/1/0/0\" dropped: its payload holds a "
                  "line feed"}));

    EXPECT_EQ(Connection.Write("255;255;3;0;4;9\n"), TWriteResult::Written);
    // Rejected and not NotOpen: the link is fine, but the text cannot be split into topic and
    // payload.
    EXPECT_EQ(Connection.Write("no line for a gateway\n"), TWriteResult::Rejected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Heard.empty(); }, Timeout));
    // The first five fields become the levels below the prefix and the sixth becomes the payload:
    // 255;255;3;0;4;9 is heard as 9 on zarnet-in/255/255/3/0/4.
    EXPECT_EQ(Heard, (std::vector<std::string>{"zarnet-in/255/255/3/0/4 9"}));
    EXPECT_EQ(LinesOf("ERROR").back(),
              "ERROR Line not published over MQTT: it is not N;S;C;A;T;PAYLOAD: no line for a gateway");
}

TEST_F(MQTTGatewayConnection, RestartedBrokerIsReconnectedAndNoLaterLineIsLost) {
    Connection.Connect();
    ASSERT_TRUE(WaitForState(TLinkState::Open));
    Broker.Stop();
    ASSERT_TRUE(WaitForState(TLinkState::Lost));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Connection.Attempt() >= 2; }, Timeout)) << "refused attempts";
    ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
    ASSERT_TRUE(WaitForState(TLinkState::Open));
    EXPECT_THAT(States, MatchesRegex("COL(CL)+CO"));
    ASSERT_EQ(LinesOf("ERROR").size(), 1u);
    EXPECT_TRUE(LinesOf("ERROR").front().starts_with("ERROR Connection to " + Target + " lost: "))
        << LinesOf("ERROR").front();

    // Started only now, because stopping the broker would have cut off this client too.
    ASSERT_TRUE(StartGateway());
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        // Numbered payloads on a single topic: the comparison below fails on a line that is lost,
        // doubled or out of order.
        Publish("zarnet-out/1/1/1/0/0", std::to_string(i));
        expected += "1;1;1;0;0;" + std::to_string(i) + "\n";
    }
    // Waits for the length alone, which is cheap to check, and leaves the content to the
    // comparison after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Received.size() >= expected.size(); }, Timeout));
    EXPECT_EQ(Received, expected);
}

TEST_F(MQTTGatewayConnection, PortThatNeverAnswersIsGivenUpAfterTheTimeout) {
    QTcpServer silent; // takes the connection and says nothing, as no broker would
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TGatewaySettings settings = Connection.Settings();
    // The TCP connect succeeds, so there is no refusal to end the attempt. Only the time limit can
    // do that.
    settings.MQTT.Port = silent.serverPort();
    Connection.SetSettings(settings);
    Connection.SetTiming(10ms, 1000ms);
    Connection.Connect();
    ASSERT_TRUE(WaitForState(TLinkState::Lost));
    // The limit in the text follows the timing set above: 1000 ms reads as "1 s".
    EXPECT_EQ(Connection.Reason().toStdString(),
              "Could not connect to MQTT broker 127.0.0.1:" + std::to_string(silent.serverPort()) +
                  ": no answer within 1 s");
}

TEST_F(MQTTGatewayConnection, ClientIDIsMadeUniqueUnlessOneIsSet) {
    const auto connectedAs = [this](const QString& pattern) {
        // The blank at the end closes the pattern, so a longer ID that merely begins with the
        // expected one does not match.
        const QRegularExpression line("New client connected from 127\\.0\\.0\\.1:\\d+ as " + pattern + " ");
        return QTest::qWaitFor([&] { return line.match(Broker.Log()).hasMatch(); }, Timeout);
    };
    Connection.Connect();
    ASSERT_TRUE(WaitForState(TLinkState::Open));
    // Without a set ID the client adds eight hexadecimal digits to a fixed name. A broker drops
    // the older of two clients with the same ID, so two controllers sharing one would keep cutting
    // each other off.
    EXPECT_TRUE(connectedAs("ZARController-[0-9a-f]{8}")) << Broker.Log().toStdString();
    Connection.Close();

    TGatewaySettings settings = Connection.Settings();
    settings.MQTT.ClientID = "desk-controller";
    Connection.SetSettings(settings);
    Connection.Connect();
    ASSERT_TRUE(WaitForState(TLinkState::Open));
    EXPECT_TRUE(connectedAs("desk-controller")) << Broker.Log().toStdString();
}

class MQTTGatewayWithPassword : public MQTTGatewayConnection {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the flag is in place when the
    // broker is set up.
    MQTTGatewayWithPassword() { WithPassword = true; }
};

TEST_F(MQTTGatewayWithPassword, RightPasswordInMemoryOpensAndAWrongOneIsRefusedForGood) {
    Connection.SetMQTTPassword("wrong");
    Connection.Connect();
    // Waits for the connection to give up, which is the difference from a loss: the same password
    // would be refused each time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Connection.Wanted(); }, Timeout));
    const std::string text = "Cannot connect: not authorised \u2014 check the user and password in Settings";
    EXPECT_EQ(Connection.State(), TLinkState::Closed);
    EXPECT_EQ(Connection.StatusText().toStdString(), text);
    EXPECT_EQ(LinesOf("ERROR"), (std::vector<std::string>{"ERROR " + text}));
    EXPECT_EQ(Connection.SecondsToRetry(), std::nullopt);
    // No L in between: a refused login goes from connecting straight to closed.
    EXPECT_EQ(States, "CX");

    // A new password and another Connect are enough; the settings stay as they are.
    Connection.SetMQTTPassword("s3cret");
    Connection.Connect();
    ASSERT_TRUE(WaitForState(TLinkState::Open));
    ASSERT_TRUE(StartGateway());
    Publish("zarnet-out/0/0/3/0/14", "Gateway startup complete.");
    EXPECT_TRUE(WaitForReceived("0;0;3;0;14;Gateway startup complete.\n"));
}

class MQTTGatewayOverTLS : public GatewayConnectionTest {
protected:
    void SetUp() override {
        // Must come before Start, so that the broker is already set up for TLS when it begins to
        // listen.
        ASSERT_TRUE(Broker.EnableTLS());
        ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
    }
    void UseAuthority(const QString& caFile) {
        TGatewaySettings settings;
        // Filled by position, so adding or moving a field in that struct shifts these values. The
        // last two switch TLS on and name the authority file.
        settings.MQTT = {true, "127.0.0.1", Broker.Port(), "zarnet-out",        "zarnet-in",
                         {},   {},          true,          caFile.toStdString()};
        Connection.SetSettings(settings);
    }

    TMosquittoBroker Broker;
};

TEST_F(MQTTGatewayOverTLS, TrustsTheBrokersOwnAuthorityButNoUnknownOne) {
    UseAuthority(Broker.CAFile());
    Connection.Connect();
    ASSERT_TRUE(WaitForState(TLinkState::Open)) << Connection.Reason().toStdString();
    Connection.Close();

    UseAuthority({}); // the system's authorities never signed the test's certificate
    Connection.Connect();
    // A certificate that cannot be verified ends as a loss and not as a closed link, unlike a
    // wrong password.
    ASSERT_TRUE(WaitForState(TLinkState::Lost));
    const std::string reason = Connection.Reason().toStdString();
    // Only the beginning and one phrase are compared, as the details between them come from the
    // TLS library and can differ.
    EXPECT_TRUE(reason.starts_with("Could not connect to MQTT broker 127.0.0.1:" +
                                   std::to_string(Broker.Port()) + ": A TLS error occurred ("))
        << reason;
    EXPECT_NE(reason.find("certificate verify failed"), std::string::npos) << reason;
}

// The CPU time this process spends while its event loop runs for the given time.
double CpuSecondsWhileRunning(std::chrono::milliseconds span) {
    const auto used = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // Adds user and system time for all threads of the process; the microseconds are divided
        // by 1e6 to give seconds.
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double before = used();
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
    return used() - before;
}

// Found by stopping a TLS broker under the link: the handshake took the refusal for a wait and
// tried again on a dead socket, a core at full load until the attempt's 15 s were up.
TEST_F(MQTTGatewayOverTLS, AStoppedBrokerIsRefusedAtOnceAtNoCostAndComesBackAtTheNextAttempt) {
    Connection.SetTiming(1000ms, 15000ms); // the program's own pauses
    UseAuthority(Broker.CAFile());
    Connection.Connect();
    ASSERT_TRUE(WaitForState(TLinkState::Open)) << Connection.Reason().toStdString();

    Broker.Stop();
    ASSERT_TRUE(WaitForState(TLinkState::Lost));
    // The connection's settings are not touched, so this relies on the broker coming back on the
    // port it had before.
    ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
    ASSERT_TRUE(WaitForState(TLinkState::Open)) << Connection.Reason().toStdString();

    Broker.Stop();
    ASSERT_TRUE(WaitForState(TLinkState::Lost));
    // Half a second in ten is five per cent of one core: room for a few attempts, but far below a
    // loop that never rests.
    EXPECT_LT(CpuSecondsWhileRunning(10s), 0.5);
    // The retries start about 1, 3 and 7 s after the loss, so all three fall within the 10 s. The
    // fourth would follow 8 s later, at about 15 s.
    EXPECT_GE(Connection.Attempt(), 3) << "an attempt every 1, 2, 4 s, each refused";
    EXPECT_EQ(Connection.Reason().toStdString(), "Could not connect to MQTT broker 127.0.0.1:" +
                                                     std::to_string(Broker.Port()) + ": Connection refused");
    // Each attempt must end by refusal. A line with "no answer within" would mean that one had
    // hung until its time limit.
    for (const std::string& line : Lines)
        EXPECT_EQ(line.find("no answer within"), std::string::npos) << line;
    ASSERT_TRUE(Broker.Start());
    // A longer limit than Timeout, because the next attempt may still be several seconds away and
    // the handshake comes on top.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Connection.State() == TLinkState::Open; }, 30000));
}

} // namespace
