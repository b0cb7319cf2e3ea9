/*
 * Opens a serial link on one end of a pseudo-terminal pair while the test plays the device at the
 * other, so bytes, speed and hang-ups can be checked without hardware. The fixture's handlers
 * record received bytes, status reports and notices in order. Opening gives its result before
 * Connect returns, whereas received data and the loss of a device show up when the event loop
 * runs. The last tests need no device: they check how a failed open is classified, worded and
 * explained.
 */
#include "PtyPair.h"
#include "transport/uSerialLink.h"

#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

namespace {

constexpr int Timeout = 3000;

class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked first, because the path given to the link below is worthless if the pair could
        // not be made.
        ASSERT_TRUE(Pty.Ok());
        Link.SetDevice(Pty.SlavePath);
        Link.SetReceiveHandler([this](const std::string& data) {
            Received += data;
            ++Chunks;
        });
        Link.SetStatusHandler([this](const TLinkStatus& status) { Reports.push_back(status); });
        Link.SetNoticeHandler([this](const std::string& category, const std::string& text) {
            Notices.push_back(category + " " + text);
        });
    }
    // Opens as the connect command does.
    static bool Connect(TSerialLink& link) {
        // The outcome is read from the status at once, with no event loop in between; a failed
        // open has already become Lost by then.
        link.Connect();
        return link.Status().State == TLinkState::Open;
    }
    // Counts the reports and not the present state: a link that announced the same loss twice
    // would still show Lost just once in Status().
    size_t LossReports() const {
        return size_t(std::count_if(Reports.begin(), Reports.end(),
                                    [](const TLinkStatus& s) { return s.State == TLinkState::Lost; }));
    }
    // Waits for the length and then compares, so wrong bytes fail immediately instead of running
    // into the timeout, and surplus bytes in the same chunk fail as well.
    bool WaitForReceived(const std::string& expected) {
        return QTest::qWaitFor([&] { return Received.size() >= expected.size(); }, Timeout) &&
               Received == expected;
    }
    // A line through another device: the event loop has since polled every descriptor and run
    // what that woke, so whatever the link under test was still going to report has come.
    static bool LoopHasPolledTheDevices() {
        // Declared before the link so that it is destroyed after it; the same order is kept in the
        // fixture.
        TPtyPair other;
        TSerialLink link;
        std::string got;
        link.SetDevice(other.SlavePath);
        link.SetReceiveHandler([&got](const std::string& data) { got += data; });
        if (!other.Ok() || !Connect(link))
            return false;
        other.Send("0;0;3;0;9;marker\n");
        return QTest::qWaitFor([&] { return got == "0;0;3;0;9;marker\n"; }, Timeout);
    }
    // Collects across polls, since a write may reach the other end in pieces. On a timeout it
    // returns what came, and the caller's comparison shows what is short.
    QByteArray WaitForWritten(qsizetype count) {
        QByteArray written;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                written += Pty.Received();
                return written.size() >= count;
            },
            Timeout));
        return written;
    }

    // Before the link, which reports its close as it goes.
    std::string Received;
    int Chunks = 0;
    std::vector<TLinkStatus> Reports;
    std::vector<std::string> Notices;
    TPtyPair Pty;
    TSerialLink Link;
};

TEST_F(SerialLinkTest, ConnectDrainsWhatTheDeviceHadBufferedAndKeepsWhatFollows) {
    // Sent before the open, so it sits in the terminal's buffer. The later exact comparisons of
    // Received would fail if any of it came through.
    Pty.Send("0;0;3;0;9;stale line from before the open\n");
    ASSERT_TRUE(Connect(Link));
    EXPECT_EQ(Notices, std::vector<std::string>{"INFO Flushing FIFO"});
    ASSERT_EQ(Reports.size(), 2u);
    EXPECT_EQ(Reports[0].State, TLinkState::Connecting);
    EXPECT_EQ(Reports[1].State, TLinkState::Open);

    // Split across writes, with a carriage return that must arrive untouched.
    Pty.Send("0;255;3;0;");
    // Waiting here keeps the two writes from merging into one read. It also shows that the link
    // passes on an unfinished line at once and does not hold bytes back for a line end.
    ASSERT_TRUE(WaitForReceived("0;255;3;0;")) << Received;
    Pty.Send("11;zar\r\n1;1;1;0;0;22.5\n");
    EXPECT_TRUE(WaitForReceived("0;255;3;0;11;zar\r\n1;1;1;0;0;22.5\n")) << Received;
}

TEST_F(SerialLinkTest, WritesBytesExactlyAsGiven) {
    ASSERT_TRUE(Connect(Link));
    ASSERT_EQ(Link.Write("0;255;3;0;4;1\n"), TWriteResult::Written);
    EXPECT_EQ(WaitForWritten(14), QByteArray("0;255;3;0;4;1\n"));
}

TEST_F(SerialLinkTest, OutputBacklogStopsAtItsCap) {
    ASSERT_TRUE(Connect(Link));
    const std::string line(1000, 'x');
    int written = 0;
    // The event loop does not run between writes, so the output cannot drain that way. The limit
    // of 2000 stops the loop if no write is ever turned down.
    while (written < 2000 && Link.Write(line) == TWriteResult::Written)
        ++written;
    EXPECT_EQ(Link.Write(line), TWriteResult::Full);
    EXPECT_LE(Link.PendingOutput(), TSerialLink::MaxPendingOutput);
    // Whole lines of 1000 bytes must fill the cap to within about one line. With a cap of 10,500
    // bytes, say, the division gives 10, so at least 9 writes must have succeeded.
    EXPECT_GE(written, int(TSerialLink::MaxPendingOutput / 1000) - 1);
}

TEST_F(SerialLinkTest, SpeedIndexTakesEffectOnAnOpenPort) {
    ASSERT_TRUE(Connect(Link));
    EXPECT_EQ(Pty.SlaveSpeed(), speed_t(B115200));
    // Set while the port is open and checked without reconnecting; before it, the link had opened
    // at 115200 with no speed chosen.
    Link.SetSpeedIndex(3);
    EXPECT_EQ(Pty.SlaveSpeed(), speed_t(B57600));
}

TEST(SerialBaudTable, IndexesMapToTheFiveSpeedsAndAnythingElseTo115200) {
    // Besides the five real indexes, one value just above and one just below the range stand for
    // whatever else a settings file may hold; both give 115200.
    const std::pair<int, qint32> cases[] = {{0, 9600},   {1, 19200},  {2, 38400},  {3, 57600},
                                            {4, 115200}, {5, 115200}, {-1, 115200}};
    for (const auto& [index, baud] : cases)
        EXPECT_EQ(TSerialLink::BaudForIndex(index), baud) << "index " << index;
}

TEST_F(SerialLinkTest, VanishedDeviceClosesThePortWithOneReason) {
    ASSERT_TRUE(Connect(Link));
    Pty.CloseMaster();

    ASSERT_TRUE(QTest::qWaitFor([&] { return Link.Status().State == TLinkState::Lost; }, Timeout));
    EXPECT_EQ(Link.Status().Reason, "the device hung up");
    // Without this the count could be taken while a second report was still on its way, and one
    // loss reported twice would pass.
    ASSERT_TRUE(LoopHasPolledTheDevices());
    EXPECT_EQ(LossReports(), 1u);
    EXPECT_EQ(Link.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen);
}

// What an unplugged USB adapter does: the tty is hung up and every read returns nothing.
TEST_F(SerialLinkTest, HungUpDeviceThatReadsNothingClosesThePort) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "hanging up a terminal needs root";
    ASSERT_TRUE(Connect(Link));
    // Converted before the fork, so the child makes nothing but system calls on memory that is
    // already there.
    const QByteArray path = Pty.SlavePath.toLocal8Bit();
    const pid_t child = ::fork();
    // The order matters: setsid gives the child a session without a controlling terminal,
    // TIOCSCTTY then makes the device that terminal, and vhangup hangs up whatever the controlling
    // terminal is. _exit leaves without running the destructors and buffers copied from the
    // parent.
    if (child == 0) {
        ::setsid();
        const int fd = ::open(path.constData(), O_RDWR);
        ::ioctl(fd, TIOCSCTTY, 1);
        ::vhangup();
        ::_exit(0);
    }
    // fork returns -1 on failure, and waitpid with -1 would wait for any child. Waiting for this
    // one means the hang-up is done before the link is watched.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return Link.Status().State == TLinkState::Lost; }, Timeout));
    ASSERT_TRUE(LoopHasPolledTheDevices());
    EXPECT_EQ(LossReports(), 1u);
    EXPECT_EQ(Link.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen);
}

TEST_F(SerialLinkTest, ClosedPortCanBeOpenedAgain) {
    ASSERT_TRUE(Connect(Link));
    Link.Close();
    EXPECT_EQ(Link.Status().State, TLinkState::Closed);
    EXPECT_EQ(Link.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen);
    // The same link opens again without being given its device anew, so Close must not forget the
    // path.
    ASSERT_TRUE(Connect(Link));
    Pty.Send("0;0;3;0;9;again\n");
    EXPECT_TRUE(WaitForReceived("0;0;3;0;9;again\n"));
}

TEST_F(SerialLinkTest, DeviceHeldByAnotherLinkIsNamedBusy) {
    ASSERT_TRUE(Connect(Link));
    TSerialLink second;
    second.SetDevice(Pty.SlavePath);
    EXPECT_FALSE(Connect(second));
    EXPECT_EQ(second.Status().State, TLinkState::Lost);
    // The reason has the same wording as for a missing device; it is the advice that tells a busy
    // port from other failures.
    EXPECT_EQ(second.Status().Reason, ("Could not open device " + Pty.SlavePath).toStdString());
    EXPECT_NE(second.Status().Advice.find("busy"), std::string::npos) << second.Status().Advice;
}

// Device is what the user enters, Error the complete reason expected, and HintPart a piece that
// must occur somewhere in the advice.
struct OpenFailureCase {
    const char* Name;
    QString Device;
    QString Error;
    QString HintPart;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise it would dump
// the bytes of the struct.
void PrintTo(const OpenFailureCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class SerialOpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(SerialOpenFailure, NamesThePathAndTheReason) {
    TSerialLink link;
    link.SetDevice(GetParam().Device);
    link.Connect();
    EXPECT_EQ(link.Status().State, TLinkState::Lost);
    EXPECT_EQ(link.Status().Reason, GetParam().Error.toStdString());
    EXPECT_TRUE(QString::fromStdString(link.Status().Advice).contains(GetParam().HintPart))
        << link.Status().Advice;
    EXPECT_EQ(link.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen);
}

// The second case shows that a bare name is looked up under /dev: ttyZARNETX is reported as
// /dev/ttyZARNETX. Names must be unique and free of spaces, as they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Devices, SerialOpenFailure,
    ::testing::Values(OpenFailureCase{"Missing", "/dev/zarnet-no-such-device",
                                      "Could not open device /dev/zarnet-no-such-device", "does not exist"},
                      OpenFailureCase{"BareName", "ttyZARNETX", "Could not open device /dev/ttyZARNETX",
                                      "does not exist"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SerialOpenHint, PermissionFailureTellsWhichGroupGivesAccess) {
    // The serial port gives the same error for missing rights and for a device in use, so the
    // second argument decides: false means no access, true means busy.
    EXPECT_EQ(ClassifyOpenFailure(QSerialPort::PermissionError, false), TOpenFailure::NoAccess);
    EXPECT_EQ(ClassifyOpenFailure(QSerialPort::PermissionError, true), TOpenFailure::Busy);
    const QString hint = OpenFailureHint(TOpenFailure::NoAccess, "/dev/ttyUSB0", "Permission denied", "uucp");
    EXPECT_TRUE(hint.contains("/dev/ttyUSB0"));
    EXPECT_TRUE(hint.contains("usermod -aG uucp")) << hint.toStdString();
    // With no group known the advice falls back to dialout, where the call above names the group
    // it was given.
    EXPECT_TRUE(OpenFailureHint(TOpenFailure::NoAccess, "/dev/ttyUSB0", {}, {}).contains("dialout"));
}

} // namespace
