#include "app/uAppPaths.h"
#include "ui/uSettings.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmID.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the dialog modally; act runs once it is up, then the dialog must have closed.
void RunModal(QDialog& dialog, const std::function<void()>& act) {
    bool acted = false;
    QTimer::singleShot(0, &dialog, [&] {
        act();
        acted = true;
        if (dialog.isVisible())
            dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(acted);
}

TAppSettings SampleSettings() {
    TAppSettings s;
    s.IP = "10.0.0.7";
    s.Port = 5010;
    s.RelayPort = 6000;
    s.COM = "/dev/ttyACM3";
    s.TCPActive = true;
    s.SpeedIndex = 2;
    s.Debugging = true;
    s.UTCTime = true;
    s.CloseConfirm = true;
    s.FilterLog = false;
    s.SaveNodes = false;
    s.MetricSystem = false;
    s.RelayAllow = "10.0.0.0/8, fd00::/8";
    return s;
}

bool SameEditedItems(const TAppSettings& a, const TAppSettings& b) {
    return a.IP == b.IP && a.Port == b.Port && a.RelayPort == b.RelayPort && a.COM == b.COM &&
           a.TCPActive == b.TCPActive && a.SpeedIndex == b.SpeedIndex && a.Debugging == b.Debugging &&
           a.LogParse == b.LogParse && a.UTCTime == b.UTCTime && a.CloseConfirm == b.CloseConfirm &&
           a.FilterLog == b.FilterLog && a.SaveNodes == b.SaveNodes && a.MetricSystem == b.MetricSystem &&
           a.RelayAllow == b.RelayAllow;
}

TEST(SettingsDialog, ShowsTheCopyAndClosingWithoutOkChangesNothing) {
    TfrmSettings dialog;
    dialog.Settings = SampleSettings();
    RunModal(dialog, [&] {
        EXPECT_EQ(dialog.PageControl1->currentWidget(), dialog.TabSheet1);
        EXPECT_EQ(dialog.edIP->text(), "10.0.0.7");
        EXPECT_EQ(dialog.edPort->value(), 5010);
        EXPECT_EQ(dialog.edServerPort->value(), 6000);
        EXPECT_EQ(dialog.cbSerial->currentText(), "/dev/ttyACM3");
        EXPECT_TRUE(dialog.cbTCPactive->isChecked());
        EXPECT_FALSE(dialog.cbSerialactive->isChecked());
        EXPECT_EQ(dialog.cbBaudRate->currentText(), "38400");
        EXPECT_TRUE(dialog.cbZARControllerDebug->isChecked());
        EXPECT_FALSE(dialog.cbFilterLOGMessages->isChecked());
        EXPECT_EQ(dialog.edRelayAllow->toPlainText(), "10.0.0.0/8, fd00::/8");
        dialog.edIP->setText("changed");
        dialog.edRelayAllow->setPlainText("*");
        dialog.cbTCPactive->setChecked(false);
        dialog.close();
    });
    EXPECT_TRUE(SameEditedItems(dialog.Settings, SampleSettings()));
}

TEST(SettingsDialog, OkTakesEveryControlIntoTheCopy) {
    TfrmSettings dialog;
    dialog.Settings = SampleSettings();
    RunModal(dialog, [&] {
        dialog.edIP->setText(" gateway.local ");
        dialog.edPort->setValue(65535);
        dialog.edServerPort->setValue(5003);
        dialog.cbSerial->setEditText("COM42");
        dialog.cbSerialactive->setChecked(true);
        dialog.cbBaudRate->setCurrentIndex(3);
        dialog.cbZARControllerDebug->setChecked(false);
        dialog.cbUTCtime->setChecked(false);
        dialog.cbSaveNodes->setChecked(true);
        dialog.edRelayAllow->setPlainText(" 192.168.1.0/24,\n::1\n\nnope, ");
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
    });
    const TAppSettings& s = dialog.Settings;
    EXPECT_EQ(s.IP, "gateway.local");
    EXPECT_EQ(s.Port, 65535);
    EXPECT_EQ(s.RelayPort, 5003);
    EXPECT_EQ(s.COM, "COM42");
    EXPECT_FALSE(s.TCPActive);
    EXPECT_EQ(s.SpeedIndex, 3);
    EXPECT_FALSE(s.Debugging);
    EXPECT_FALSE(s.UTCTime);
    EXPECT_TRUE(s.SaveNodes);
    EXPECT_TRUE(s.CloseConfirm);
    EXPECT_EQ(s.RelayAllow, "192.168.1.0/24, ::1, nope") << "one entry a line is stored comma-separated";
}

struct TRelayAllowCase {
    const char* Name;
    const char* Typed;
    const char* Warning;
};

// A case prints as its name.
void PrintTo(const TRelayAllowCase& c, std::ostream* out) {
    *out << c.Name;
}

class RelayAllowWarning : public ::testing::TestWithParam<TRelayAllowCase> {};

TEST_P(RelayAllowWarning, SaysWhatTheListWillDoWhileTyping) {
    TfrmSettings dialog;
    dialog.edRelayAllow->setPlainText(GetParam().Typed);
    EXPECT_EQ(dialog.lbRelayAllowCheck->text(), GetParam().Warning);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, RelayAllowWarning,
    ::testing::Values(
        TRelayAllowCase{"Valid", "10.0.0.0/8, ::1", ""},
        TRelayAllowCase{"SomeMalformed", "10.0.0.0/8, nope, 10.0.0.0/33",
                        "Not an address or range, ignored: nope, 10.0.0.0/33."},
        TRelayAllowCase{"Empty", "", "No valid entry: only this computer may connect."},
        TRelayAllowCase{
            "OnlyMalformed", "nope",
            "Not an address or range, ignored: nope. No valid entry: only this computer may connect."},
        TRelayAllowCase{"Everyone", "*",
                        "Every address may connect: anyone who reaches this port can steer the network."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SettingsDialog, TcpAndSerialBoxesAlwaysDisagree) {
    TfrmSettings dialog;
    for (bool tcp : {true, false, true}) {
        dialog.cbTCPactive->setChecked(tcp);
        EXPECT_EQ(dialog.cbSerialactive->isChecked(), !tcp);
        dialog.cbSerialactive->setChecked(tcp);
        EXPECT_EQ(dialog.cbTCPactive->isChecked(), !tcp);
    }
}

TEST(SettingsDialog, LockedBoxesAndPortRangesHold) {
    TfrmSettings dialog;
    EXPECT_FALSE(dialog.cbZarnetDebug->isEnabled());
    EXPECT_FALSE(dialog.cbIDasByte->isEnabled());
    EXPECT_EQ(dialog.edPort->maximum(), 65535);
    EXPECT_EQ(dialog.edServerPort->minimum(), 0);
    EXPECT_EQ(dialog.cbBaudRate->count(), 5);
}

TEST(SettingsDialog, RefreshKeepsATypedDeviceName) {
    TfrmSettings dialog;
    dialog.cbSerial->setEditText("/dev/ttyUSB0");
    dialog.SpeedButton1Click();
    EXPECT_EQ(dialog.cbSerial->currentText(), "/dev/ttyUSB0");
}

struct IDCase {
    const char* Name;
    const char* Typed;
    bool Accepted;
    int Value;
};

// A case prints as its name.
void PrintTo(const IDCase& c, std::ostream* out) {
    *out << c.Name;
}

class IDDialog : public ::testing::TestWithParam<IDCase> {};

TEST_P(IDDialog, ClampsToTheRangeAndIgnoresNonNumbers) {
    TfrmID dialog;
    dialog.setWindowTitle("New node ID");
    dialog.Value = 17;
    bool stillOpen = false;
    RunModal(dialog, [&] {
        EXPECT_EQ(dialog.edID->text(), "17");
        // As a user does: type over the selected value, then click Ok.
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        ASSERT_TRUE(dialog.edID->hasFocus());
        QTest::keyClick(dialog.edID, Qt::Key_Backspace);
        QTest::keyClicks(dialog.edID, GetParam().Typed);
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        stillOpen = dialog.isVisible();
    });
    EXPECT_EQ(stillOpen, !GetParam().Accepted);
    EXPECT_EQ(dialog.Accepted, GetParam().Accepted);
    EXPECT_EQ(dialog.Value, GetParam().Value);
    EXPECT_EQ(dialog.windowTitle(), "New node ID");
}

INSTANTIATE_TEST_SUITE_P(Typed, IDDialog,
                         ::testing::Values(IDCase{"InRange", "42", true, 42},
                                           IDCase{"Above", "300", true, 254}, IDCase{"Below", "0", true, 1},
                                           IDCase{"Letters", "abc", false, 17},
                                           IDCase{"Empty", "", false, 17}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(IDDialogKeys, EnterKeepsTheDialogOpen) {
    TfrmID dialog;
    dialog.Value = 17;
    bool stillOpen = false;
    RunModal(dialog, [&] {
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.edID, "42");
        QTest::keyClick(dialog.edID, Qt::Key_Return);
        stillOpen = dialog.isVisible();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(dialog.Accepted);
    EXPECT_EQ(dialog.Value, 17);
}

TEST(IDDialogShow, ShowsTheCallersValueAsGivenAndOkPullsItIntoTheRange) {
    TfrmID dialog;
    dialog.Value = 255; // NextFreeID when every node ID is taken
    RunModal(dialog, [&] {
        EXPECT_EQ(dialog.edID->text(), "255");
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.Accepted);
    EXPECT_EQ(dialog.Value, 254);
}

TEST(IDDialogDefaults, RangeIsOneTo254AndCaptionNewID) {
    TfrmID dialog;
    EXPECT_EQ(dialog.MinID, 1);
    EXPECT_EQ(dialog.MaxID, 254);
    EXPECT_EQ(dialog.windowTitle(), "New ID");
}

TEST(AboutWindow, StartsWithTheNameAndListsTheNewestVersionFirst) {
    TfrmAbout about;
    const QStringList lines = about.memAbout->toPlainText().split('\n');
    EXPECT_EQ(lines.at(0), "ZARController ");
    EXPECT_EQ(lines.at(3), "");
    EXPECT_TRUE(lines.at(4).endsWith(':'));
    EXPECT_TRUE(lines.at(5).startsWith("- "));
    EXPECT_TRUE(about.memAbout->isReadOnly());
}

TEST(AboutWindow, ListsTheFilesInUseBelowTheText) {
    TfrmAbout about;
    EXPECT_TRUE(about.lbFiles->isHidden());
    const TProgramFiles files = TProgramFiles::InOneFolder("/opt/a folder that is rather long/zar");
    about.ShowProgramFiles(files);
    EXPECT_FALSE(about.lbFiles->isHidden());
    const QStringList lines = about.lbFiles->text().split('\n');
    EXPECT_EQ(lines, (QStringList{"Files (portable: beside the program)", "Settings: " + files.IniFile,
                                  "Log files: " + files.LogFolder, "Firmware: " + files.FirmwareFolder,
                                  "Nodes: " + files.NodeFile}));
    // Each path on one line: the window grows to the longest.
    about.adjustSize();
    EXPECT_GE(about.lbFiles->width(), about.lbFiles->fontMetrics().horizontalAdvance(lines[1]));
}

} // namespace
