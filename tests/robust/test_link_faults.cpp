#include "PtyPair.h"
#include "core/uZarnetCore.h"
#include "transport/uRelayServer.h"
#include "transport/uSerialLink.h"
#include "transport/uTCPLink.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Generous: a loaded or sanitized build moves megabytes through a pty slowly, and a wait ends
// as soon as its condition holds.
constexpr int Timeout = 30000;

// The core on the real links, as the window wires it, recording what the window would be shown.
class LinkFaults : public testing::Test {
protected:
    LinkFaults() {
        FixClock(TFixedTime{46023.5, 46023.5});
        // The event record and handler are in place before AddDefaultNodes, which already raises
        // events.
        Core.Event = &Event;
        Core.OnEvent = [this] { Consume(); };
        Core.AddDefaultNodes();
    }
    ~LinkFaults() override { FixClock(std::nullopt); }

    // Waits for the condition while the event loop runs, checking the core's buffers on the way.
    bool WaitFor(const std::function<bool()>& condition) {
        // Runs the event loop and tries the condition again and again, returning false once
        // Timeout has passed. Because the buffer checks sit inside the condition, they are
        // repeated on each try and not just at the end.
        return QTest::qWaitFor(
            [&] {
                EXPECT_LE(Core.RxBuffer.size(), TZarnet::MaxPendingBytes);
                EXPECT_LE(Core.RelayBuffer.size(), TZarnet::MaxPendingBytes);
                return condition();
            },
            Timeout);
    }

    // Opens as the connect command does, draining what the device had buffered.
    bool ConnectSerial() {
        Serial.Connect();
        return Serial.Status().State == TLinkState::Open;
    }

    void Consume() {
        if (Event.Kind == ZM_RECEIVED) {
            const TZARTelegram& t = *Event.Telegram;
            // A telegram without a node or sensor shows -1 in that place, so it can't be mistaken
            // for ID 0.
            Received.push_back(FormatLine(t.Node ? t.Node->ID : -1, t.Sensor ? t.Sensor->ID : -1, t.Command,
                                          t.Ack, t.MsgType, t.Payload));
        } else if (Event.Kind == ZM_LOG && Event.Category == "ERROR") {
            ++ErrorLines;
        } else if (Event.Kind == ZM_RELAY_INPUT) {
            ++Forwarded;
            LastForwarded = Event.Text;
        }
        ++Events;
        // Clear comes last, since the branches above still read the telegram and the text through
        // the event.
        Event.Clear();
    }

    // Before the port: the port closes its device and only then drops its lock file, so a device
    // freed first could be handed to a test running beside this one while still locked.
    TPtyPair Device;
    TSerialLink Serial;
    TTCPLink TCP;
    TRelayServer Relay;
    TZARMessage Event;
    // Declared after the links and the event whose addresses it is given, so it is destroyed
    // before them.
    TZarnet Core{&Serial, &TCP, &Relay};
    std::vector<std::string> Received;
    size_t ErrorLines = 0;
    size_t Forwarded = 0;
    std::string LastForwarded;
    size_t Events = 0;
};

// A gateway on loopback that the TCP link connects to.
class TFakeGateway {
public:
    // No port is named, so the system picks a free one, and ConnectFrom asks the server for it.
    TFakeGateway() { Server.listen(QHostAddress::LocalHost); }
    // Connects the link to this gateway and gives the gateway's end of the connection.
    std::unique_ptr<QTcpSocket> ConnectFrom(TTCPLink& link) {
        link.SetHost("127.0.0.1");
        link.SetPort(Server.serverPort());
        link.Connect();
        if (!Server.waitForNewConnection(Timeout))
            return nullptr;
        // The server is the Qt parent of this socket, and the caller now owns it too. The socket
        // must be destroyed first, or it would be deleted twice; tests get this right by declaring
        // the gateway before the pointer.
        return std::unique_ptr<QTcpSocket>(Server.nextPendingConnection());
    }

private:
    QTcpServer Server;
};

TEST_F(LinkFaults, GatewayClosingMidLineNeverGluesThePartialLineToTheNextConnection) {
    TFakeGateway gateway;
    std::unique_ptr<QTcpSocket> first = gateway.ConnectFrom(TCP);
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitFor([&] { return TCP.Status().State == TLinkState::Open; }));
    first->write("1;1;1;0;0;21.5\n1;1;1;0;0;2");
    first->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return TCP.Status().State == TLinkState::Lost; }));
    EXPECT_EQ(Received, (std::vector<std::string>{"1;1;1;0;0;21.5"}));

    std::unique_ptr<QTcpSocket> second = gateway.ConnectFrom(TCP);
    ASSERT_TRUE(second);
    second->write("2;1;1;0;0;23\n");
    ASSERT_TRUE(WaitFor([&] { return Core.RxCount >= 2; }));
    EXPECT_EQ(Received, (std::vector<std::string>{"1;1;1;0;0;21.5", "2;1;1;0;0;23"}));
    EXPECT_EQ(Core.ErrorCount, 0);
}

TEST_F(LinkFaults, SerialDeviceVanishingWhileOpenEndsThePortAndTheNextDeviceReadsCleanly) {
    auto device = std::make_unique<TPtyPair>();
    ASSERT_TRUE(device->Ok());
    Serial.SetDevice(device->SlavePath);
    ASSERT_TRUE(ConnectSerial());
    device->Send("1;1;1;0;0;21.5\n3;1;1;0");
    ASSERT_TRUE(WaitFor([&] { return Core.RxCount == 1; }));
    device->CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return Serial.Status().State == TLinkState::Lost; }));

    ASSERT_TRUE(Device.Ok());
    device.reset();
    Serial.SetDevice(Device.SlavePath);
    ASSERT_TRUE(ConnectSerial());
    Device.Send("2;1;1;0;0;23\n");
    ASSERT_TRUE(WaitFor([&] { return Core.RxCount >= 2; }));
    EXPECT_EQ(Received, (std::vector<std::string>{"1;1;1;0;0;21.5", "2;1;1;0;0;23"}));
    EXPECT_EQ(Core.ErrorCount, 0);
}

struct TBabble {
    const char* Name;
    QByteArray Bytes;
    int32_t MinimumErrors; // what the babble must at least be counted as
};

void PrintTo(const TBabble& testCase, std::ostream* out) {
    *out << testCase.Name;
}

// Adds whole pieces until totalSize is reached, so the result can be longer by less than one
// piece: "ab\n" for 1048576 bytes gives 1048578. The piece must not be empty, or the loop would
// never end.
QByteArray Repeated(const QByteArray& piece, qsizetype totalSize) {
    QByteArray bytes;
    bytes.reserve(totalSize);
    while (bytes.size() < totalSize)
        bytes += piece;
    return bytes;
}

QByteArray HighBytes() {
    QByteArray line;
    // An int counter, because a one-byte one could never pass 0xFF. The line has 128 bytes and a
    // line feed, the 129 used as divisor below.
    for (int c = 0x80; c <= 0xFF; ++c)
        line += char(c);
    return line + '\n';
}

// Where each line must count as an error, the minimum is total size divided by line length: 262144
// / 41 gives 6393 and 262144 / 129 gives 2032. The first entry ends in what looks like a good line
// but is the tail of the overlong one, so it must not be decoded.
const TBabble Babbles[] = {
    {"MegabytesWithoutALineFeed", Repeated("0123456789ABCDEF", 4 << 20) + "1;1;1;0;0;99\n", 1},
    {"LineFeedEveryFewBytes", Repeated("ab\n", 1 << 20), 0},
    {"NulBytes", Repeated(QByteArray(40, '\0') + '\n', 256 << 10), (256 << 10) / 41},
    {"BytesAbove0x7F", Repeated(HighBytes(), 256 << 10), (256 << 10) / 129},
};

class BabblingLink : public LinkFaults, public testing::WithParamInterface<TBabble> {};

// The device side is written without blocking, between turns of the event loop that reads it.
bool Feed(int fd, const QByteArray& bytes, TZarnet& core) {
    QDeadlineTimer deadline(Timeout);
    qsizetype done = 0;
    while (done < bytes.size() && !deadline.hasExpired()) {
        // With the terminal's buffer full the write fails at once or takes only part. Either way
        // processEvents then lets the link read and make room, and the next turn goes on from
        // done.
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0)
            done += written;
        QCoreApplication::processEvents();
        EXPECT_LE(core.RxBuffer.size(), TZarnet::MaxPendingBytes);
    }
    return done == bytes.size();
}

TEST_P(BabblingLink, StaysBoundedCountsTheNoiseAndDecodesTheNextGoodLine) {
    ASSERT_TRUE(Device.Ok());
    Serial.SetDevice(Device.SlavePath);
    ASSERT_TRUE(ConnectSerial());
    const int master = Device.MasterDescriptor();
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    ASSERT_TRUE(Feed(master, GetParam().Bytes + "\n2;1;1;0;0;23\n", Core));
    ASSERT_TRUE(WaitFor([&] { return !Received.empty() && Received.back() == "2;1;1;0;0;23"; }));
    EXPECT_EQ(Received, (std::vector<std::string>{"2;1;1;0;0;23"}));
    EXPECT_GE(Core.ErrorCount, GetParam().MinimumErrors);
    EXPECT_EQ(ErrorLines, size_t(Core.ErrorCount));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BabblingLink, testing::ValuesIn(Babbles),
                         [](const testing::TestParamInfo<TBabble>& info) {
                             // Test names may hold only letters, digits and underscores, which new
                             // entries in Babbles have to respect.
                             return std::string(info.param.Name);
                         });

// A client of the relay, on loopback.
std::unique_ptr<QTcpSocket> RelayClient(const TRelayServer& relay) {
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QHostAddress::LocalHost, relay.ListeningPort());
    // The connection can be complete before the relay has taken it up, which needs the event loop;
    // tests that depend on that wait for HasClient first.
    return client->waitForConnected(Timeout) ? std::move(client) : nullptr;
}

// Lines of about a kilobyte each: much data, little work per byte.
QByteArray GatewayLines(int count) {
    const QByteArray filler(1000, 'r');
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "1;1;1;0;0;" + QByteArray::number(i) + filler + "\n";
    return lines;
}

TEST_F(LinkFaults, RelayClientLeavingMidLineNeverGluesThePartialLineToTheNextClient) {
    // Port 0 lets the system choose a free port, which ListeningPort then reports to RelayClient.
    ASSERT_TRUE(Relay.Listen(0));
    auto first = RelayClient(Relay);
    ASSERT_TRUE(first);
    first->write("0;0;3;0;2;\n7;0;3;0;");
    // Waits until the unfinished line is really in the buffer; leaving earlier would prove nothing
    // about its removal.
    ASSERT_TRUE(WaitFor([&] { return Forwarded == 1 && !Core.RelayBuffer.empty(); }));
    first->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return !Relay.HasClient(); }));

    const auto second = RelayClient(Relay);
    ASSERT_TRUE(second);
    second->write("1;255;3;0;2;\n");
    ASSERT_TRUE(WaitFor([&] { return Forwarded == 2; }));
    // With the rest of the first client in front, this would read 7;0;3;0;1;255;3;0;2; instead.
    EXPECT_EQ(LastForwarded, "1;255;3;0;2;");
    EXPECT_EQ(Core.ErrorCount, 0);
    EXPECT_TRUE(Core.RelayBuffer.empty());
}

TEST_F(LinkFaults, RelayClientFloodingLeavesTheGatewaySideWorking) {
    ASSERT_TRUE(Relay.Listen(0));
    const auto client = RelayClient(Relay);
    ASSERT_TRUE(client);
    ASSERT_TRUE(WaitFor([&] { return Relay.HasClient(); }));
    TFakeGateway gateway;
    std::unique_ptr<QTcpSocket> link = gateway.ConnectFrom(TCP);
    ASSERT_TRUE(link);

    // Four megabytes without a line feed, then many short lines. The first short line only ends
    // the overlong one; those after it can be forwarded again.
    client->write(Repeated("0;0;3;0;2;", 4 << 20));
    client->write(Repeated("0;0;3;0;2;\n", 64 << 10));
    const int lines = 200;
    link->write(GatewayLines(lines));
    // Three things must hold together: all gateway lines are decoded, the flood has left the
    // client, and relay lines are forwarded once more.
    ASSERT_TRUE(
        WaitFor([&] { return Core.RxCount == lines && client->bytesToWrite() == 0 && Forwarded > 0; }));
    EXPECT_EQ(Received.size(), size_t(lines));
    EXPECT_GE(Core.ErrorCount, 1) << "the overlong relay data is counted";
}

TEST_F(LinkFaults, RelayClientThatNeverReadsIsDroppedAndTheGatewaySideKeepsWorking) {
    ASSERT_TRUE(Relay.Listen(0));
    const auto client = RelayClient(Relay);
    ASSERT_TRUE(client);
    client->setReadBufferSize(1); // takes one byte and then never reads again
    ASSERT_TRUE(WaitFor([&] { return Relay.HasClient(); }));
    // The spy is set up before any gateway line flows, so the drop can't be missed.
    QSignalSpy dropped(&Relay, &TRelayServer::ClientDropped);
    TFakeGateway gateway;
    std::unique_ptr<QTcpSocket> link = gateway.ConnectFrom(TCP);
    ASSERT_TRUE(link);

    const int lines = 4000; // about 4 MB, far beyond what a stalled client may hold back
    link->write(GatewayLines(lines));
    // Decoding must reach the last line although the client stops taking data on the way.
    ASSERT_TRUE(WaitFor([&] { return Core.RxCount == lines; }));
    EXPECT_EQ(Received.size(), size_t(lines));
    // The client is dropped once, with no further signals for the lines that follow.
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_FALSE(Relay.HasClient());
}

} // namespace
