#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uClock.h"
#include "model/uZarnetComponents.h"
#include "uQtPrinters.h"
#include "uRunUntil.h"
#include "ui/ufrmInfo.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using TRows = std::vector<std::pair<QString, QString>>;

// Times are counted in days, so one second is 1/86400 of a unit.
constexpr double Second = 1.0 / 86400.0;
constexpr TDateTime FixedNow = 46000.5; // a noon

// Column 0 holds the label and column 1 the text. Both cells must exist in each row, as they are
// used without a null check.
TRows Rows(const TfrmInfo& form) {
    TRows rows;
    for (int row = 0; row < form.vledNode->rowCount(); ++row)
        rows.emplace_back(form.vledNode->item(row, 0)->text(), form.vledNode->item(row, 1)->text());
    return rows;
}

// Returns the first match. The marker for an absent label differs from an empty text, which is a
// real value in the "Child ID" rows.
QString Value(const TfrmInfo& form, const QString& label) {
    for (const auto& [key, value] : Rows(form))
        if (key == label)
            return value;
    return QStringLiteral("<missing>");
}

// The 15 rows of a node about which nothing but its ID and sketch name is known. Other tests
// insert into this list or change it by position, where 13 is the battery level and 14 the message
// count, so a new row here shifts those positions.
TRows FreshNodeRows(int id) {
    return {{"ID", QString::number(id)},   {"Uptime", "N/A"},
            {"Last seen", "Never"},        {"Type", "FFFF"},
            {"Version", "FFFF"},           {"Bootloader", "N/A"},
            {"Last heartbeat", "Unknown"}, {"Signing", "Unknown"},
            {"Whitelisting", "Unknown"},   {"Repeater", "Unknown"},
            {"FW update", "no"},           {"Sketch name", "Dummy node"},
            {"Sketch version", "N/A"},     {"Battery level", "N/A"},
            {"Message count", "0"}};
}

class InfoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The C locale keeps the number formatting independent of the machine that runs the test.
        QLocale::setDefault(QLocale::c());
        FixClock(TFixedTime{FixedNow, FixedNow});
    }
    // Gives the clock back, since a fixed time would otherwise leak into later tests of the same
    // process.
    void TearDown() override { FixClock(std::nullopt); }

    // A node as the node menu makes it, in the core the window looks it up in.
    TNode* MenuNode(uint8_t id) {
        TNode* node = Core.AddNode(id);
        node->Sketch = "Dummy node";
        return node;
    }

    TZarnet Core{nullptr, nullptr, nullptr};
    TfrmInfo Form{Core};
};

TEST_F(InfoWindow, StartsEmptyAndRefreshWithoutNodeChangesNothing) {
    // With no node set this must neither fail nor add rows.
    Form.RefreshInfo();
    EXPECT_EQ(Form.windowTitle(), "Info");
    EXPECT_EQ(Form.vledNode->rowCount(), 0);
    EXPECT_EQ(Form.width(), 316);
    EXPECT_EQ(Form.height(), 603);
    EXPECT_EQ(Form.vledNode->columnWidth(0), 160);
    EXPECT_EQ(Form.vledNode->columnWidth(1), 155);
}

TEST_F(InfoWindow, FreshNodeShowsEveryRowUnknown) {
    TNode* node = MenuNode(3);
    Form.SetInfoNode(node);
    Form.RefreshInfo();
    EXPECT_EQ(Form.windowTitle(), "Node 3");
    EXPECT_EQ(Rows(Form), FreshNodeRows(3));
}

TEST_F(InfoWindow, BusyNodeShowsItsFacts) {
    TNode* node = MenuNode(4);
    node->LastReboot = FixedNow - 5 * Second;
    node->LastSeen = FixedNow - 1.0 - 2 * 3600 * Second; // whole days are not shown
    node->FirmwareType = 0x2A;
    node->FirmwareVersion = 0x0105;
    node->BootloaderVersion = 0x0102;
    node->LastHeartbeat = 1234;
    node->Signing = 0;
    node->Whitelisting = 1;
    node->Repeater = 0x80;
    node->FirmwareUpdateRunning = true;
    node->FirmwareProgress = 40;
    node->Sketch = "Temp";
    node->Version = "1.2";
    node->BatteryLevel = 87;
    node->MessageCount = 12;
    Form.SetInfoNode(node);
    Form.RefreshInfo();

    const TRows expected = {{"ID", "4"},
                            {"Uptime", "00:00:05"},
                            {"Last seen", "02:00:00 ago"},
                            {"Type", "002A"},
                            {"Version", "0105"},
                            {"Bootloader", "2.1"},
                            {"Last heartbeat", "1234"},
                            {"Signing", "False"},
                            {"Whitelisting", "True"},
                            {"Repeater", "Unknown"},
                            {"FW update", "ongoing: 40%"},
                            {"Sketch name", "Temp"},
                            {"Sketch version", "1.2"},
                            {"Battery level", "87%"},
                            {"Message count", "12"}};
    EXPECT_EQ(Rows(Form), expected);
}

TEST_F(InfoWindow, AssignedImageAddsItsThreeRowsBeforeTheCount) {
    TNode* node = MenuNode(5);
    TFirmware image;
    image.Name = "Blink";
    image.Blocks = 0x01A0;
    image.CRC = 0x3C5A;
    node->AssignedFirmware = &image;
    Form.SetInfoNode(node);
    Form.RefreshInfo();

    TRows expected = FreshNodeRows(5);
    expected.insert(expected.end() - 1,
                    {{"FW assigned", "Blink"}, {"FW blocks", "0x01A0"}, {"FW CRC", "0x3C5A"}});
    EXPECT_EQ(Rows(Form), expected);

    // Cleared later, the rows keep their last values for the same node.
    node->AssignedFirmware = nullptr;
    Form.RefreshInfo();
    EXPECT_EQ(Rows(Form), expected);
}

TEST_F(InfoWindow, ValidHardwareReportAddsItsRowsAfterTheBootloader) {
    TNode* node = MenuNode(6);
    THardwareConfig& hardware = *node->HardwareConfig;
    hardware.Valid = true;
    hardware.ZARID = 0xAB12;
    hardware.MCUSR = 1;
    hardware.CompiledFrequency = 8000000;
    hardware.MeasuredFrequency = 7987200;
    hardware.ClockCalibration = 0x9C;
    hardware.ClockPrescaler = 3;
    hardware.Voltage = 3300;
    hardware.LowFuse = 0x62;
    hardware.LockFuse = 0xCF;
    hardware.ExtendedFuse = 0xFD;
    hardware.HighFuse = 0xDA;
    Form.SetInfoNode(node);
    Form.RefreshInfo();

    const TRows rows = Rows(Form);
    ASSERT_GE(rows.size(), 17u);
    const TRows hardwareRows(rows.begin() + 6, rows.begin() + 17);
    const TRows expected = {{"+ ZARID", "0000AB12"},
                            {"+ MCUSR", "1"},
                            {"+ Compiled freq. (Hz)", "8000000"},
                            {"+ Approx freq. (Hz)", "7987200"},
                            {"+ Clock calibration", "156"},
                            {"+ Clock prescaler", "8"},
                            {"+ Voltage (mV)", "3300"},
                            {"+ Low fuse", "CKDIV8 6CK/14CK/65ms int. 8Mhz "},
                            {"+ Lock fuse", "APP: no restriction,BL: no SPM&LPM,MEM: no restriction"},
                            {"+ Extended fuse", "BOD 2.7V"},
                            {"+ High fuse", "SPIEN 2048B BOOTRST "}};
    EXPECT_EQ(hardwareRows, expected);
    EXPECT_EQ(rows[17].first, "Last heartbeat");
}

TEST_F(InfoWindow, ChildrenFollowInListOrder) {
    TNode* node = MenuNode(8);
    TSensor* outdoor = node->AddSensor(3);
    outdoor->Type = 6;
    outdoor->Description = "Outdoor";
    outdoor->LastSeen = FixedNow - 65 * Second;
    outdoor->MessageCount = 2;
    outdoor->LastPayload = "21.5";
    node->AddSensor(255);
    Form.SetInfoNode(node);
    Form.RefreshInfo();

    const TRows rows = Rows(Form);
    const TRows children(rows.end() - 10, rows.end());
    const TRows expected = {
        {"Child ID 3", ""},
        {"+ [3] Sensor type", QString::fromStdString(PresentationName(6)) + " (Outdoor)"},
        {"+ [3] Last reported", "00:01:05 ago"},
        {"+ [3] Message count", "2"},
        {"+ [3] Last payload", "21.5"},
        {"Child ID 255", ""},
        {"+ [255] Sensor type", "N/A"},
        {"+ [255] Last reported", "Never"},
        {"+ [255] Message count", "0"},
        {"+ [255] Last payload", "N/A"},
    };
    EXPECT_EQ(children, expected);
    EXPECT_EQ(rows[rows.size() - 11].first, "Message count");
}

TEST_F(InfoWindow, AnotherNodeEmptiesTheListTheSameNodeUpdatesInPlace) {
    TNode* five = MenuNode(5);
    five->AddSensor(1);
    TNode* seven = MenuNode(7);
    Form.SetInfoNode(five);
    Form.RefreshInfo();

    Form.SetInfoNode(seven);
    Form.RefreshInfo();
    EXPECT_EQ(Form.windowTitle(), "Node 7");
    EXPECT_EQ(Rows(Form), FreshNodeRows(7));

    QTableWidgetItem* countItem = Form.vledNode->item(14, 1);
    seven->MessageCount = 9;
    seven->BatteryLevel = 50;
    Form.RefreshInfo();
    TRows expected = FreshNodeRows(7);
    expected[13].second = "50%";
    expected[14].second = "9";
    EXPECT_EQ(Rows(Form), expected);
    EXPECT_EQ(Form.vledNode->item(14, 1), countItem);
}

TEST_F(InfoWindow, TimerRefreshesOnlyWhileShown) {
    TNode* node = MenuNode(9);
    Form.SetInfoNode(node);
    EXPECT_FALSE(Form.timerAutoUpdate->isActive());

    Form.timerAutoUpdateTimer();
    EXPECT_EQ(Form.vledNode->rowCount(), 0) << "hidden: the tick does nothing";

    Form.show();
    EXPECT_TRUE(Form.timerAutoUpdate->isActive());
    EXPECT_EQ(Form.timerAutoUpdate->interval(), 1000);
    EXPECT_EQ(Value(Form, "Message count"), "0") << "showing refreshes";

    node->MessageCount = 3;
    Form.timerAutoUpdateTimer();
    EXPECT_EQ(Value(Form, "Message count"), "3");

    Form.hide();
    node->MessageCount = 4;
    Form.timerAutoUpdateTimer();
    EXPECT_EQ(Value(Form, "Message count"), "3");
    Form.RefreshInfo(); // a click refreshes even while hidden
    EXPECT_EQ(Value(Form, "Message count"), "4");
}

TEST_F(InfoWindow, ForgettingTheShownNodeClearsTheListAndStopsReadingIt) {
    TNode* node = MenuNode(10);
    TNode* other = MenuNode(11);
    Form.SetInfoNode(node);
    Form.RefreshInfo();

    Form.ForgetNode(other);
    EXPECT_EQ(Form.InfoNode(), node) << "another node's deletion leaves the window alone";

    Form.ForgetNode(node);
    ASSERT_TRUE(Core.DeleteNode(node));
    Form.RefreshInfo();
    Form.timerAutoUpdateTimer();
    EXPECT_EQ(Form.InfoNode(), nullptr);
    EXPECT_EQ(Form.vledNode->rowCount(), 0);
    EXPECT_EQ(Form.windowTitle(), "Info");

    // A new node with the same ID is shown from scratch.
    TNode* again = MenuNode(10);
    again->MessageCount = 1;
    Form.SetInfoNode(again);
    Form.RefreshInfo();
    EXPECT_EQ(Value(Form, "Message count"), "1");
    EXPECT_EQ(Form.vledNode->rowCount(), 15);
}

TEST_F(InfoWindow, ANodeGoneFromTheCoreWithoutAWordIsNoLongerRead) {
    TNode* node = MenuNode(12);
    node->AddSensor(1);
    Form.SetInfoNode(node);
    Form.RefreshInfo();
    ASSERT_TRUE(Core.DeleteNode(node));

    Form.RefreshInfo();
    EXPECT_EQ(Form.InfoNode(), nullptr);
    EXPECT_EQ(Form.vledNode->rowCount(), 0);
    EXPECT_EQ(Form.windowTitle(), "Info");
    MenuNode(12);
    Form.RefreshInfo();
    EXPECT_EQ(Form.vledNode->rowCount(), 0) << "a new node under the old ID is not the one chosen";
}

TEST_F(InfoWindow, ControlBytesOfAPayloadShowAsEscapes) {
    TNode* node = MenuNode(13);
    node->AddSensor(1)->LastPayload = std::string("a\x01\x1F", 3) + '\0' + "b";
    Form.SetInfoNode(node);
    Form.RefreshInfo();
    EXPECT_EQ(Value(Form, "+ [1] Last payload"), "a\\x01\\x1F\\x00b");
}

TEST_F(InfoWindow, TheValueColumnTakesTheWidthTheWindowGains) {
    Form.show();
    Form.resize(520, 603);
    const QWidget* viewport = Form.vledNode->viewport();
    EXPECT_TRUE(RunUntil([&] { return viewport->width() > 500; }, 5000));
    EXPECT_EQ(Form.vledNode->columnWidth(0), 160);
    EXPECT_EQ(Form.vledNode->columnWidth(0) + Form.vledNode->columnWidth(1), viewport->width());
}

// Clicking another node in the main window, the documented way to switch, must not bury it.
TEST_F(InfoWindow, IsAToolWindowThatStaysAboveItsOwner) {
    QWidget owner;
    TfrmInfo info(Core, &owner);
    owner.show();
    info.show();
    EXPECT_EQ(info.windowType(), Qt::Tool);
    ASSERT_NE(info.windowHandle(), nullptr);
    EXPECT_EQ(info.windowHandle()->transientParent(), owner.windowHandle());
}

} // namespace
