#include "PtyPair.h"
#include "transport/uSerialLink.h"
#include "transport/uTCPLink.h"
#include "uRunUntil.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <utility>

namespace {

constexpr int Timeout = 30000;

// The device side of a gateway link and the link itself, so one test speaks to either kind.
class TGatewayEnd {
public:
    virtual ~TGatewayEnd() = default;
    virtual TLinkComponent& Link() = 0;
    // Opens the link as the connect command does: a new stream.
    virtual bool Open() = 0;
    // Queues bytes on the device side; they flow while the event loop runs.
    virtual void Send(const QByteArray& bytes) = 0;
};

// A gateway on loopback TCP. The burst is pushed into the kernel before the link may read,
// as a gateway emptying its backlog does.
class TTcpGateway : public TGatewayEnd {
public:
    TTcpGateway() {
        Server.listen(QHostAddress::LocalHost);
        TCP.SetHost("127.0.0.1");
        TCP.SetPort(Server.serverPort());
    }
    TLinkComponent& Link() override { return TCP; }
    bool Open() override {
        TCP.Connect();
        if (!Server.waitForNewConnection(Timeout))
            return false;
        Peer.reset(Server.nextPendingConnection());
        return Peer != nullptr;
    }
    void Send(const QByteArray& bytes) override {
        Peer->write(bytes);
        while (Peer->bytesToWrite() > 0 && Peer->waitForBytesWritten(0)) {
        }
    }

private:
    QTcpServer Server;
    TTCPLink TCP;
    std::unique_ptr<QTcpSocket> Peer;
};

// A device on a pseudo-terminal, written whenever the terminal takes more.
class TPtyGateway : public TGatewayEnd {
public:
    TPtyGateway() {
        Serial.SetDevice(Device.SlavePath);
        const int master = Device.MasterDescriptor();
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        Writable = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Write);
        Writable->setEnabled(false);
        QObject::connect(Writable.get(), &QSocketNotifier::activated, [this] { WriteSome(); });
    }
    TLinkComponent& Link() override { return Serial; }
    // A device that starts again has forgotten what it was sending.
    bool Open() override {
        Queued.clear();
        if (!Device.Ok())
            return false;
        Serial.Connect(); // drains what the device had buffered
        return Serial.Status().State == TLinkState::Open;
    }
    void Send(const QByteArray& bytes) override {
        Queued += bytes;
        Writable->setEnabled(true);
    }

private:
    void WriteSome() {
        const ssize_t written = ::write(Device.MasterDescriptor(), Queued.constData(), size_t(Queued.size()));
        if (written > 0)
            Queued.remove(0, written);
        Writable->setEnabled(!Queued.isEmpty());
    }

    TPtyPair Device;
    TSerialLink Serial;
    QByteArray Queued;
    std::unique_ptr<QSocketNotifier> Writable;
};

struct TLinkKind {
    const char* Name;
    std::unique_ptr<TGatewayEnd> (*Make)();
    bool Backlogged; // the link finds more than a slice waiting when it first reads
};

void PrintTo(const TLinkKind& kind, std::ostream* out) {
    *out << kind.Name;
}

const TLinkKind LinkKinds[] = {
    {"Tcp", [] { return std::unique_ptr<TGatewayEnd>(std::make_unique<TTcpGateway>()); }, true},
    // A terminal passes a few kilobytes at a time.
    {"Pty", [] { return std::unique_ptr<TGatewayEnd>(std::make_unique<TPtyGateway>()); }, false},
};

// Numbered lines, so a byte out of place shows where.
QByteArray Burst(qsizetype size) {
    QByteArray bytes;
    bytes.reserve(size + 32);
    for (int line = 0; bytes.size() < size; ++line)
        bytes += "1;1;1;0;0;" + QByteArray::number(line).rightJustified(10, '0') + '\n';
    return bytes;
}

qsizetype FirstDifference(const std::string& received, const QByteArray& sent) {
    const auto mismatch = std::mismatch(received.begin(), received.end(), sent.begin(), sent.end());
    return qsizetype(mismatch.first - received.begin());
}

// Counts turns of the event loop with a zero timer, and what each turn handed to the core.
class LinkSlicing : public testing::TestWithParam<TLinkKind> {
protected:
    void SetUp() override {
        Ticker.setInterval(0);
        QObject::connect(&Ticker, &QTimer::timeout, [this] { ++Turns; });
        Ticker.start();
        Gateway = GetParam().Make();
        Gateway->Link().SetReceiveHandler([this](const std::string& data) {
            Received += data;
            Chunks.push_back(qsizetype(data.size()));
            BytesInTurn[Turns] += qsizetype(data.size());
            if (OnFirstChunk)
                std::exchange(OnFirstChunk, nullptr)();
        });
        ASSERT_TRUE(Gateway->Open());
    }
    bool WaitForReceived(size_t size) {
        return RunUntil([&] { return Received.size() >= size; }, Timeout);
    }

    QTimer Ticker;
    int Turns = 0;
    std::unique_ptr<TGatewayEnd> Gateway;
    std::string Received;
    std::vector<qsizetype> Chunks;
    std::map<int, qsizetype> BytesInTurn;
    std::function<void()> OnFirstChunk;
};

TEST_P(LinkSlicing, BurstArrivesWholeInOrderAndInSlicesWithTheLoopTurningBetween) {
    const QByteArray burst = Burst(2 << 20);
    Gateway->Send(burst);
    ASSERT_TRUE(WaitForReceived(size_t(burst.size()))) << Received.size() << " of " << burst.size();

    ASSERT_EQ(Received.size(), size_t(burst.size()));
    EXPECT_TRUE(Received == burst.toStdString())
        << "first difference at byte " << FirstDifference(Received, burst);
    EXPECT_LE(*std::max_element(Chunks.begin(), Chunks.end()), TInputSlicer::SliceBytes);
    if (GetParam().Backlogged) {
        EXPECT_EQ(Chunks.front(), TInputSlicer::SliceBytes) << "the backlog is cut, not handed on whole";
    }
    // A turn carries at most the slice that was due and the first of what just arrived.
    for (const auto& [turn, bytes] : BytesInTurn)
        EXPECT_LE(bytes, 2 * TInputSlicer::SliceBytes) << "turn " << turn;
}

TEST_P(LinkSlicing, CloseDuringABurstDropsItsRestAndTheNextStreamStartsClean) {
    size_t deliveredBeforeClose = 0;
    OnFirstChunk = [&] {
        deliveredBeforeClose = Received.size();
        Gateway->Link().Close();
    };
    const QByteArray burst = Burst(1 << 20);
    Gateway->Send(burst);
    ASSERT_TRUE(WaitForReceived(1));

    ASSERT_TRUE(Gateway->Open());
    const QByteArray marker = "0;0;3;0;9;next stream\n";
    Gateway->Send(marker);
    ASSERT_TRUE(RunUntil([&] { return Received.ends_with(marker.toStdString()); }, Timeout));
    EXPECT_TRUE(Received == burst.left(qsizetype(deliveredBeforeClose)).toStdString() + marker.toStdString())
        << Received.size() << " bytes, " << deliveredBeforeClose << " before the close";
}

INSTANTIATE_TEST_SUITE_P(Links, LinkSlicing, testing::ValuesIn(LinkKinds),
                         [](const testing::TestParamInfo<TLinkKind>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
