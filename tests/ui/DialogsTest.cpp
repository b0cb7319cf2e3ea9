/*
 * Opens the settings, ID and about windows and works their controls as a user would, then checks
 * what each hands back to its caller. Callers fill a dialog's public fields before it is shown,
 * and an accepted Ok writes the edited values back into those same fields. RunModal carries most
 * tests: it runs a test's actions inside the dialog's own modal loop and makes sure that loop
 * ends. Passwords take a separate path through a secret store, which the tests point at a session
 * bus that does not exist so that no real keyring is touched.
 */
#include "core/uCommandLineText.h"
#include "services/uAppPaths.h"
#include "services/uSecretStore.h"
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
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Runs the dialog modally; act runs once it is up, then the dialog must have closed.
void RunModal(QDialog& dialog, const std::function<void()>& act) {
    bool acted = false;
    // exec() blocks, so the actions are queued beforehand and fire from the loop that exec()
    // starts. A failed ASSERT inside act leaves act alone, and the lines after it still run.
    QTimer::singleShot(0, &dialog, [&] {
        act();
        acted = true;
        // Ends the modal loop if act left the dialog open; exec() would otherwise never return and
        // the whole run would hang.
        if (dialog.isVisible())
            dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(acted);
}

// The three ports differ from each other, as do the hosts and the topics, so a control tied to the
// wrong field shows a value that fails its check. LogParse is not set and keeps its default.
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
    s.Reconnect = false;
    s.AnswerRequests = false;
    s.MQTT = {true, "10.0.0.9", 1884, "site/out", "site/in", "desk-1", "zar", true, "/etc/zar/ca.pem"};
    return s;
}

// Compares field by field, so a field added to the settings has to be added here too, or a change
// to it goes unnoticed. The password is no part of it: it is held in the secret store.
bool SameBroker(const TMQTTSettings& a, const TMQTTSettings& b) {
    return a.Active == b.Active && a.Host == b.Host && a.Port == b.Port && a.Subscribe == b.Subscribe &&
           a.Publish == b.Publish && a.ClientID == b.ClientID && a.User == b.User && a.TLS == b.TLS &&
           a.CAFile == b.CAFile;
}

// Covers the items that the first two dialog tests edit. The network name, history and bridge
// settings are left out and have tests of their own.
bool SameEditedItems(const TAppSettings& a, const TAppSettings& b) {
    return a.IP == b.IP && a.Port == b.Port && a.RelayPort == b.RelayPort && a.COM == b.COM &&
           a.TCPActive == b.TCPActive && a.SpeedIndex == b.SpeedIndex && a.Debugging == b.Debugging &&
           a.LogParse == b.LogParse && a.UTCTime == b.UTCTime && a.CloseConfirm == b.CloseConfirm &&
           a.FilterLog == b.FilterLog && a.SaveNodes == b.SaveNodes && a.MetricSystem == b.MetricSystem &&
           a.RelayAllow == b.RelayAllow && a.Reconnect == b.Reconnect &&
           a.AnswerRequests == b.AnswerRequests && SameBroker(a.MQTT, b.MQTT);
}

TEST(SettingsDialog, ShowsTheCopyAndClosingWithoutOkChangesNothing) {
    TfrmSettings dialog;
    // Assigned after construction, so the controls must be filled from this copy when the dialog
    // is shown and not when it is made.
    dialog.Settings = SampleSettings();
    RunModal(dialog, [&] {
        EXPECT_EQ(dialog.PageControl1->currentWidget(), dialog.TabSheet1);
        EXPECT_EQ(dialog.edIP->text(), "10.0.0.7");
        EXPECT_EQ(dialog.edPort->value(), 5010);
        EXPECT_EQ(dialog.edServerPort->value(), 6000);
        EXPECT_EQ(dialog.cbSerial->currentText(), "/dev/ttyACM3");
        EXPECT_TRUE(dialog.cbTCPactive->isChecked());
        EXPECT_FALSE(dialog.cbSerialactive->isChecked());
        // The list shows speeds while the setting holds an index: index 2 is 38400.
        EXPECT_EQ(dialog.cbBaudRate->currentText(), "38400");
        EXPECT_TRUE(dialog.cbZARControllerDebug->isChecked());
        EXPECT_FALSE(dialog.cbFilterLOGMessages->isChecked());
        EXPECT_EQ(dialog.edRelayAllow->toPlainText(), "10.0.0.0/8, fd00::/8");
        EXPECT_FALSE(dialog.cbReconnect->isChecked());
        EXPECT_FALSE(dialog.cbAnswerRequests->isChecked());
        EXPECT_TRUE(dialog.cbMQTTactive->isChecked());
        EXPECT_EQ(dialog.edMQTTHost->text(), "10.0.0.9");
        EXPECT_EQ(dialog.edMQTTPort->value(), 1884);
        EXPECT_EQ(dialog.edMQTTSubscribe->text(), "site/out");
        EXPECT_EQ(dialog.edMQTTPublish->text(), "site/in");
        EXPECT_EQ(dialog.edMQTTClientID->text(), "desk-1");
        EXPECT_EQ(dialog.edMQTTUser->text(), "zar");
        EXPECT_TRUE(dialog.cbMQTTTLS->isChecked());
        EXPECT_EQ(dialog.edMQTTCAFile->text(), "/etc/zar/ca.pem");
        // From here on the controls no longer match the copy. The check after the dialog has gone
        // proves that these edits stayed in the controls.
        dialog.edIP->setText("changed");
        dialog.edRelayAllow->setPlainText("*");
        dialog.cbTCPactive->setChecked(false);
        dialog.cbReconnect->setChecked(true);
        dialog.cbAnswerRequests->setChecked(true);
        dialog.edMQTTHost->setText("changed");
        // Closes the window itself, as its title bar button does, instead of leaving it to the
        // reject in RunModal.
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
        // The box is editable, so a device that is not in its list can be entered.
        dialog.cbSerial->setEditText("COM42");
        // The TCP box is not touched here; ticking this one has to clear it, which is why
        // TCPActive is expected to be false below.
        dialog.cbSerialactive->setChecked(true);
        dialog.cbBaudRate->setCurrentIndex(3);
        dialog.cbZARControllerDebug->setChecked(false);
        dialog.cbUTCtime->setChecked(false);
        dialog.cbSaveNodes->setChecked(true);
        // Mixes both separators, a blank line and a trailing comma. Empty pieces vanish and the
        // rest is trimmed, but the malformed word nope is kept, so that a typing slip is not
        // silently lost.
        dialog.edRelayAllow->setPlainText(" 192.168.1.0/24,\n::1\n\nnope, ");
        dialog.cbReconnect->setChecked(true);
        dialog.cbAnswerRequests->setChecked(true);
        dialog.cbMQTTactive->setChecked(false);
        dialog.edMQTTHost->setText(" broker.lan ");
        dialog.edMQTTPort->setValue(8883);
        dialog.edMQTTSubscribe->setText("zarnet-out");
        dialog.edMQTTPublish->setText("zarnet-in");
        dialog.edMQTTClientID->clear();
        dialog.edMQTTUser->clear();
        dialog.cbMQTTTLS->setChecked(false);
        dialog.edMQTTCAFile->clear();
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
    // Not edited above, so the sample's true must come through Ok unchanged.
    EXPECT_TRUE(s.CloseConfirm);
    EXPECT_EQ(s.RelayAllow, "192.168.1.0/24, ::1, nope") << "one entry a line is stored comma-separated";
    EXPECT_TRUE(s.Reconnect);
    EXPECT_TRUE(s.AnswerRequests);
    EXPECT_TRUE(
        SameBroker(s.MQTT, {false, "broker.lan", 8883, "zarnet-out", "zarnet-in", {}, {}, false, {}}));
}

// Each page as it is laid out: every control inside the page and clear of the others, so no
// caption is cut off and nothing lies out of reach.
TEST(SettingsDialog, EveryControlOfTheLinkPagesFitsItsPage) {
    TfrmSettings dialog;
    RunModal(dialog, [&] {
        for (QWidget* page :
             {dialog.TabSheet1, dialog.tsGateway, dialog.tsMQTT, dialog.tsHistory, dialog.tsBridge}) {
            // A page of a tab widget gets its final geometry when it is shown, so each one is
            // brought to the front before it is measured.
            dialog.PageControl1->setCurrentWidget(page);
            // Direct children share the page's coordinates, so their rectangles can be compared.
            // Deeper ones, such as the line edit inside a spin box, lie within their parent by
            // design and would count as overlaps.
            const QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (const QWidget* control : controls) {
                // The caption is added because an object name alone may be empty; a control
                // without a text property just adds nothing.
                const std::string name = control->objectName().toStdString() + " " +
                                         control->property("text").toString().toStdString();
                EXPECT_TRUE(page->rect().contains(control->geometry())) << name;
                // Controls that merely touch are fine: one spanning 0 to 9 and the next 10 to 19
                // do not intersect.
                for (const QWidget* other : controls)
                    EXPECT_TRUE(other == control || !control->geometry().intersects(other->geometry()))
                        << name << " overlaps " << other->objectName().toStdString();
            }
        }
    });
}

// The page History edits the network's name and where its history is kept; a test of the
// connection answers without holding the window up.
TEST(SettingsDialog, TheHistoryPageTakesItsFieldsAndTestsWhatItSays) {
    QTemporaryDir dir;
    TfrmSettings dialog;
    dialog.Settings.HistoryDriver = "postgresql";
    dialog.Settings.HistoryServer = {"db.lan", 5433, "site", "zar", "require", "/etc/zar/db-ca.pem"};
    // Sends any file name the page asks about into the temporary folder, so the test neither reads
    // nor creates a history among the user's own files.
    dialog.HistoryFilePath = [&dir](const std::string& name) {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    };
    RunModal(dialog, [&] {
        dialog.PageControl1->setCurrentWidget(dialog.tsHistory);
        EXPECT_EQ(dialog.cbHistoryDriver->currentIndex(), 1);
        // Just the fields of the chosen driver can be edited: index 1 is the server and index 0
        // the file, so switching swaps which side is enabled.
        EXPECT_FALSE(dialog.edHistoryFile->isEnabled());
        EXPECT_EQ(dialog.edHistoryHost->text(), "db.lan");
        EXPECT_EQ(dialog.edHistoryPort->value(), 5433);
        EXPECT_EQ(dialog.cbHistorySSLMode->currentText(), "require");
        dialog.cbHistoryDriver->setCurrentIndex(0);
        EXPECT_TRUE(dialog.edHistoryFile->isEnabled());
        EXPECT_FALSE(dialog.edHistoryHost->isEnabled());
        dialog.edHistoryFile->setText("site-history.db");
        QTest::mouseClick(dialog.btHistoryTest, Qt::LeftButton);
        // Read right after the click, with no event loop in between: the click has to return
        // before the result is known.
        EXPECT_EQ(dialog.lbHistoryTest->text(), "Testing…");
        // The button is disabled while the test of the connection runs, so its coming back marks
        // the moment when the label holds the answer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.btHistoryTest->isEnabled(); }, 30000));
        EXPECT_EQ(dialog.lbHistoryTest->text(), "No file yet: the history is made there at the next start");
        dialog.cbHistoryDriver->setCurrentIndex(1);
        // Edited after switching back to the server, as these fields are disabled while the file
        // driver is chosen.
        dialog.edHistoryUser->setText(" me ");
        dialog.edNetworkName->setText("Greenhouse");
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
    });
    EXPECT_FALSE(QFile::exists(dir.filePath("site-history.db"))) << "a test makes nothing";
    EXPECT_EQ(dialog.Settings.HistoryDriver, "postgresql");
    // The file name is saved although the server is the driver in the end, so a user can switch
    // between them without entering either again.
    EXPECT_EQ(dialog.Settings.HistoryFile, "site-history.db");
    EXPECT_EQ(dialog.Settings.HistoryServer.User, "me");
    EXPECT_EQ(dialog.Settings.HistoryServer.CAFile, "/etc/zar/db-ca.pem");
    EXPECT_EQ(dialog.Settings.NetworkName, "Greenhouse");
}

// The page Home automation shows the bridge's settings and takes them back; its password goes to
// the keyring under the bridge's broker and user.
TEST(SettingsDialog, TheHomeAutomationPageTakesItsFields) {
    // The address leads nowhere, so no keyring can answer and the store has to keep the password
    // itself. It must be set before the store is first asked for anything.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zarnet-test-bus");
    TSecretStore store(QStringLiteral("ZARController test"));
    TfrmSettings dialog;
    dialog.Secrets = &store;
    // Discovery starts out false and commands true. Both are flipped below, so neither check can
    // pass on an untouched value.
    dialog.Settings.Bridge = {true,       "hub.lan", 8883, "desk", "zar", true, "/etc/ha/ca.pem",
                              "home/zar", false,     "ha", true};
    RunModal(dialog, [&] {
        dialog.PageControl1->setCurrentWidget(dialog.tsBridge);
        EXPECT_EQ(dialog.PageControl1->tabText(dialog.PageControl1->currentIndex()), "Home automation");
        EXPECT_TRUE(dialog.cbBridgeEnabled->isChecked());
        EXPECT_EQ(dialog.edBridgeHost->text(), "hub.lan");
        EXPECT_EQ(dialog.edBridgePort->value(), 8883);
        EXPECT_EQ(dialog.edBridgeClientID->text(), "desk");
        EXPECT_TRUE(dialog.cbBridgeTLS->isChecked());
        EXPECT_EQ(dialog.edBridgePrefix->text(), "home/zar");
        EXPECT_FALSE(dialog.cbBridgeDiscovery->isChecked());
        EXPECT_FALSE(dialog.edBridgeDiscoveryPrefix->isEnabled()) << "no prefix without discovery";
        // Text in this label means the store has answered or given up. The password is typed after
        // that, so a late answer cannot arrive on top of it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.lbBridgeKeyring->text().isEmpty(); }, 30000));
        dialog.cbBridgeDiscovery->setChecked(true);
        EXPECT_TRUE(dialog.edBridgeDiscoveryPrefix->isEnabled());
        dialog.edBridgeDiscoveryPrefix->clear();
        dialog.edBridgeHost->setText(" 10.0.0.4 ");
        dialog.edBridgeClientID->clear();
        dialog.cbBridgeCommands->setChecked(false);
        QTest::keyClicks(dialog.edBridgePassword, "hub-secret");
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
    });
    const TBridgeSettings& b = dialog.Settings.Bridge;
    EXPECT_EQ(b.Host, "10.0.0.4");
    EXPECT_EQ(b.ClientID, "") << "the one made of the host name";
    EXPECT_TRUE(b.Discovery);
    EXPECT_EQ(b.DiscoveryPrefix, "homeassistant") << "an emptied prefix is the default";
    EXPECT_FALSE(b.Commands);
    EXPECT_EQ(b.CAFile, "/etc/ha/ca.pem");
    std::optional<QString> stored;
    // The key is made from the saved settings with the new host 10.0.0.4. A password filed under
    // the old host hub.lan would not be found here.
    store.Read(BridgePasswordKey(b), [&](const QString& secret) { stored = secret; });
    EXPECT_EQ(stored, "hub-secret");
}

// No session bus: no keyring answers, as on a desktop without one.
class SettingsPassword : public ::testing::Test {
protected:
    // The members exist before this body runs, so the address is changed after the store is made
    // but before anything is asked of it. A user is needed because the password box is disabled
    // without one.
    SettingsPassword() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zarnet-test-bus");
        Dialog.Secrets = &Store;
        Dialog.Settings.MQTT.User = "zar";
    }
    // Works on a copy with just the user swapped, which lets a test look up another user's
    // password without altering the dialog's settings.
    QString Key(const std::string& user) const {
        TMQTTSettings broker = Dialog.Settings.MQTT;
        broker.User = user;
        return MQTTPasswordKey(broker);
    }
    QString Stored(const QString& key) {
        std::optional<QString> secret;
        Store.Read(key, [&](const QString& read) { secret = read; });
        static_cast<void>(QTest::qWaitFor([&] { return secret.has_value(); }, 30000));
        // A text of its own for a timeout, so that silence cannot be taken for an empty password,
        // which is a valid result in the Cleared case.
        return secret.value_or("(no answer)");
    }
    // Opens the MQTT page and waits until the keyring has answered or failed to.
    bool ShowPasswordPage() {
        Dialog.PageControl1->setCurrentWidget(Dialog.tsMQTT);
        return QTest::qWaitFor([&] { return !Dialog.lbMQTTKeyring->text().isEmpty(); }, 30000);
    }

    // Declared before the dialog, which holds a pointer to it, so the dialog is destroyed first.
    TSecretStore Store{QStringLiteral("ZARController test")};
    TfrmSettings Dialog;
};

TEST_F(SettingsPassword, GoesToTheStoreAndThePageSaysWhereItIsKept) {
    RunModal(Dialog, [&] {
        ASSERT_TRUE(ShowPasswordPage());
        EXPECT_EQ(Dialog.lbMQTTKeyring->text(),
                  "No keyring answers: the password is kept for this run only.");
        EXPECT_EQ(Dialog.edMQTTPassword->echoMode(), QLineEdit::Password);
        // Typed as key events after the page has its answer. The keyring is unreachable, so the
        // later lookup shows that the store itself kept the password for the run.
        QTest::keyClicks(Dialog.edMQTTPassword, "s3cret");
        QTest::mouseClick(Dialog.btOk, Qt::LeftButton);
    });
    EXPECT_EQ(Stored(Key("zar")), "s3cret");
}

TEST_F(SettingsPassword, NeedsAUser) {
    RunModal(Dialog, [&] {
        EXPECT_TRUE(Dialog.edMQTTPassword->isEnabled());
        // The box must react as the user name is emptied, before Ok or any turn of the event loop.
        Dialog.edMQTTUser->clear();
        EXPECT_FALSE(Dialog.edMQTTPassword->isEnabled());
    });
}

struct TPasswordCase {
    const char* Name;
    // An empty function means that the MQTT page is never opened at all, which is a different case
    // from opening it and changing nothing.
    std::function<void(TfrmSettings&)> Edit; // on the MQTT page, once it shows the stored password
    std::string User;                        // the user afterwards
    const char* Stored;                      // what the keyring then holds for that user
};

void PrintTo(const TPasswordCase& c, std::ostream* out) {
    *out << c.Name;
}

// Adds the parameter to the existing fixture by way of WithParamInterface, since TestWithParam
// would bring in a second Test base class.
class SettingsPasswordKept : public SettingsPassword, public ::testing::WithParamInterface<TPasswordCase> {};

// What the store held is replaced only by what the user did to it.
TEST_P(SettingsPasswordKept, ChangesOnlyWhatTheUserChanged) {
    // Stored before the dialog opens, so there is something for the page to load and for Ok to
    // damage.
    Store.Write(Key("zar"), "old");
    RunModal(Dialog, [&] {
        // With the page never shown its password box has not been filled. Ok must then leave the
        // store alone and not write that blank box over the old password.
        if (GetParam().Edit) {
            ASSERT_TRUE(ShowPasswordPage());
            EXPECT_EQ(Dialog.edMQTTPassword->text(), "old");
            GetParam().Edit(Dialog);
        }
        QTest::mouseClick(Dialog.btOk, Qt::LeftButton);
    });
    EXPECT_EQ(Stored(Key(GetParam().User)), GetParam().Stored);
}

// Clearing the box stores an empty password, while a page left alone or never opened keeps the old
// one. When the user name changes, the password on the page goes along: old is then found under
// desk.
INSTANTIATE_TEST_SUITE_P(
    Edits, SettingsPasswordKept,
    ::testing::Values(TPasswordCase{"PageNeverShown", {}, "zar", "old"},
                      TPasswordCase{"Shown", [](TfrmSettings&) {}, "zar", "old"},
                      TPasswordCase{"Typed",
                                    [](TfrmSettings& d) {
                                        // The old text is selected so that typing replaces it;
                                        // otherwise the two would run together.
                                        d.edMQTTPassword->selectAll();
                                        QTest::keyClicks(d.edMQTTPassword, "new");
                                    },
                                    "zar", "new"},
                      TPasswordCase{"Cleared",
                                    [](TfrmSettings& d) {
                                        d.edMQTTPassword->selectAll();
                                        // A real key press, because QLineEdit emits textEdited for
                                        // a user's edits and not for setText.
                                        QTest::keyClick(d.edMQTTPassword, Qt::Key_Delete);
                                    },
                                    "zar", ""},
                      TPasswordCase{"UserChanged", [](TfrmSettings& d) { d.edMQTTUser->setText("desk"); },
                                    "desk", "old"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Warning is the complete text of the label, and an empty one means that nothing is shown.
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
    // The dialog is not shown and no event loop runs, so the warning has to follow directly from
    // the change of text.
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
    // Three passes switch each box in both directions. The first ticks TCP and then serial, which
    // clears TCP; the second unticks serial, which brings TCP back; the third repeats the first
    // from there.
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
    // The relay port may be 0, unlike a port one connects to; the five speeds below match the five
    // indexes of the serial link.
    EXPECT_EQ(dialog.edServerPort->minimum(), 0);
    EXPECT_EQ(dialog.cbBaudRate->count(), 5);
}

TEST(SettingsDialog, RefreshKeepsATypedDeviceName) {
    TfrmSettings dialog;
    dialog.cbSerial->setEditText("/dev/ttyUSB0");
    // Called directly, as the button would. The typed name has to survive even if no such device
    // is plugged in when the list is renewed.
    dialog.SpeedButton1Click();
    EXPECT_EQ(dialog.cbSerial->currentText(), "/dev/ttyUSB0");
}

// Value is what the dialog holds afterwards: the number taken over, or the starting 17 where the
// input is turned down.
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
        // Key focus needs an active window, and the window system grants that some time after the
        // dialog is shown.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        ASSERT_TRUE(dialog.edID->hasFocus());
        // Removes the selected 17 by itself, so the Empty case, which types nothing, really ends
        // with an empty box.
        QTest::keyClick(dialog.edID, Qt::Key_Backspace);
        QTest::keyClicks(dialog.edID, GetParam().Typed);
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        // Noted inside the action, because RunModal rejects a dialog that is still open and its
        // visibility would say nothing afterwards.
        stillOpen = dialog.isVisible();
    });
    // Input that is no number leaves the dialog open for another try, while a number out of range
    // is accepted and clamped.
    EXPECT_EQ(stillOpen, !GetParam().Accepted);
    EXPECT_EQ(dialog.Accepted, GetParam().Accepted);
    EXPECT_EQ(dialog.Value, GetParam().Value);
    EXPECT_EQ(dialog.windowTitle(), "New node ID");
}

// The range is 1 to 254: 300 comes down to 254 and 0 goes up to 1, while letters or nothing leave
// the 17 in place.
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
        // Return must not press Ok. The 42 in the box is valid, so a dialog that took Return for
        // Ok would close and change Value.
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
        // A value out of range is shown as it came, and clamping waits for Ok: 255 stays in the
        // box and turns into 254 on the click.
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
    const QString version = QString::fromStdString(VersionNumberText());
    EXPECT_EQ(lines.at(0), "ZARController " + version);
    EXPECT_EQ(lines.at(3), "");
    // The heading is compared with the running version, so raising the version without adding its
    // entry to the history fails here.
    EXPECT_EQ(lines.at(4), version + ':') << "the version built heads the history";
    EXPECT_TRUE(lines.at(5).startsWith("- "));
    EXPECT_TRUE(about.memAbout->isReadOnly());
}

TEST(AboutWindow, ListsTheFilesInUseBelowTheText) {
    TfrmAbout about;
    // The window is never shown, so isVisible would be false for each of its children. isHidden
    // tells whether the label was itself hidden.
    EXPECT_TRUE(about.lbFiles->isHidden());
    const TProgramFiles files = TProgramFiles::InOneFolder("/opt/a folder that is rather long/zar");
    about.ShowProgramFiles(files, files.DataFile("Zarnet-history.db"));
    EXPECT_FALSE(about.lbFiles->isHidden());
    const QStringList lines = about.lbFiles->text().split('\n');
    EXPECT_EQ(lines,
              (QStringList{"Files (a copy that is not installed)", "Settings: " + files.IniFile,
                           "Log files: " + files.LogFolder, "Firmware: " + files.FirmwareFolder,
                           "Nodes: " + files.NodeFile, "History: " + files.DataFile("Zarnet-history.db")}));
    TProgramFiles installed = files;
    // The layout alone is changed, which shows that it decides the heading while the paths stay as
    // they were. The empty history file below stands for history being switched off.
    installed.Layout = TFileLayout::Installed;
    about.ShowProgramFiles(installed, {});
    EXPECT_EQ(about.lbFiles->text().split('\n').front(), "Files (installed copy)");
    EXPECT_EQ(about.lbFiles->text().split('\n').back(), "History: off");
    // Each path on one line: the window grows to the longest.
    about.adjustSize();
    // The second entry is the settings path from the first call, and it is still on display since
    // the paths did not change. A label at least as wide as that text does not have to wrap it.
    EXPECT_GE(about.lbFiles->width(), about.lbFiles->fontMetrics().horizontalAdvance(lines[1]));
}

} // namespace
