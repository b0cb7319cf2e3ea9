/*
 * Builds the settings dialog page by page, copies the settings into its controls whenever it is
 * shown, and copies them back when Ok is clicked. Between those two moments the controls hold the
 * edits and Settings stays as it was, so closing without Ok changes nothing there. Passwords take
 * another path: each is read from the secret store when its page first comes up in a showing, and
 * written back under a key derived from the settings. The replies arrive through callbacks, so a
 * counter of showings tells late ones from current ones. The connection test runs on a worker
 * thread with a copy of what the History page says.
 */
#include "ui/uSettings.h"

#include "history/uHistoryDatabase.h"
#include "services/uQtText.h"
#include "services/uSecretStore.h"
#include "transport/uAddressList.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <tuple>

namespace {

// Form positions; a control without a width takes what its content needs.
template <typename T> T* Place(QWidget* parent, const char* name, int left, int top, int width = 0) {
    // The size hint is taken while the control is still empty. A control whose width depends on
    // its content, such as a combo box or a button, has to be resized again once it is filled.
    auto* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    control->move(left, top);
    control->resize(width > 0 ? width : control->sizeHint().width(), control->sizeHint().height());
    return control;
}

// The form's positions assume a small font: a control moves right when the one on its left
// has grown into it.
void KeepRightOf(const QWidget* left, QWidget* control, int gap = 6) {
    // Moves to the right or not at all. With a label at 8 that is 70 wide, right() is 77 and the
    // control may start at 77 + 1 + 6 = 84: one placed at 72 moves to 84, one at 112 stays.
    control->move(std::max(control->x(), left->geometry().right() + 1 + gap), control->y());
}

// A check box or label as wide as its caption.
template <typename T>
T* PlaceCaptioned(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* control = new T(caption, parent);
    control->setObjectName(QLatin1String(name));
    control->move(left, top);
    control->resize(control->sizeHint());
    return control;
}

QCheckBox* PlaceCheckBox(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    return PlaceCaptioned<QCheckBox>(parent, name, caption, left, top);
}

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    return PlaceCaptioned<QLabel>(parent, name, caption, left, top);
}

// For a label that only ever holds a warning.
void ShowAsWarning(QLabel* label) {
    // Changes a copy of the label's own palette, so the colours other than the text's stay as the
    // style set them.
    QPalette warning = label->palette();
    warning.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
    label->setPalette(warning);
}

QSpinBox* MakePortField(QSpinBox* field) {
    // The range is that of a uint16_t, so the casts made when the settings are taken back lose
    // nothing.
    field->setRange(0, 65535);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field->resize(64, field->height());
    return field;
}

QSpinBox* PlacePortField(QWidget* parent, const char* name, int left, int top) {
    return MakePortField(Place<QSpinBox>(parent, name, left, top));
}

// The MQTT and History pages: two columns of labelled fields.
constexpr int FieldColumns[] = {8, 216};
constexpr int MQTTRows[] = {30, 55, 80, 105};       // below the switch, above the keyring's note
constexpr int HistoryRows[] = {6, 30, 54, 78, 102}; // above the finding of a test
constexpr int FieldLabelWidth = 64;
// In the right column a field starts at 216 + 64 = 280 and ends at 280 + 132 = 412, inside the 425
// pixels of the dialog.
constexpr int FieldWidth = 132;

template <typename T>
T* PlaceField(QWidget* page, const char* name, const QString& caption, int column, int top) {
    // The column is an index into FieldColumns, 0 for left and 1 for right, while top is already
    // in pixels.
    const int left = FieldColumns[column];
    // Sits 4 pixels lower than the field, to bring the caption level with the text inside it.
    QLabel* label = PlaceLabel(page, "", caption, left, top + 4);
    auto* field = Place<T>(page, name, left + FieldLabelWidth, top, FieldWidth);
    KeepRightOf(label, field);
    label->setBuddy(field);
    return field;
}

// A line edit of a two-column page: its place, its caption, and what it says while empty.
struct TLineField {
    // Names the dialog's member that receives the new field, so one table can both describe the
    // controls and fill the pointers.
    QLineEdit* TfrmSettings::*Control;
    const char* Name;
    const char* Caption;
    int Column;
    int Row;
    const char* Placeholder;
    const char* Hint;
};

// The members named in the table are set by this call, so code that uses them, such as the switch
// to password echo, has to come after it. Column picks the left or right side, and Row is an index
// into the rows passed in.
void PlaceLineFields(TfrmSettings& form, QWidget* page, const int* rows,
                     std::initializer_list<TLineField> fields) {
    for (const TLineField& f : fields) {
        QLineEdit* field =
            PlaceField<QLineEdit>(page, f.Name, QString::fromUtf8(f.Caption), f.Column, rows[f.Row]);
        field->setPlaceholderText(QString::fromUtf8(f.Placeholder));
        field->setToolTip(QString::fromUtf8(f.Hint));
        form.*f.Control = field;
    }
}

// A broker's port, with its TLS switch beside it.
std::pair<QSpinBox*, QCheckBox*> PlaceBrokerPort(QWidget* page, const char* portName, const char* tlsName) {
    QSpinBox* port =
        MakePortField(PlaceField<QSpinBox>(page, portName, QStringLiteral("Port"), 1, MQTTRows[0]));
    // Placed at 0 and then pushed to its real place: a port field at 280 that is 64 wide puts the
    // switch at 280 + 64 + 10 = 354. If a longer caption moves the port, the switch moves with it.
    QCheckBox* tls = PlaceCheckBox(page, tlsName, QStringLiteral("TLS"), 0, MQTTRows[0] + 2);
    KeepRightOf(port, tls, 10);
    return {port, tls};
}

// A line across the page, for what the page has to say.
QLabel* PlaceNoteLine(QWidget* page, const char* name, int top, int pageWidth) {
    auto* note = new QLabel(page);
    note->setObjectName(QLatin1String(name));
    note->setGeometry(8, top, pageWidth - 16, 16);
    return note;
}

// A password belongs to a user.
void EnableWithUser(QLineEdit* user, QLineEdit* password) {
    // The name is trimmed as it is when saved, so a user of blanks counts as none. The password
    // field is the context of the connection, which ends with it, so the captured pointer is not
    // used after the field is gone.
    QObject::connect(user, &QLineEdit::textChanged, password,
                     [password](const QString& name) { password->setEnabled(!name.trimmed().isEmpty()); });
}

QString Text(const std::string& value) {
    return QString::fromStdString(value);
}

// For names, hosts and paths. Passwords are read straight from their fields instead, since a blank
// at either end may belong to them.
std::string Trimmed(const QLineEdit* field) {
    return field->text().trimmed().toStdString();
}

} // namespace

// The pages come first because the rest needs them: the tab bar can be measured only once all tabs
// exist, and the Ok button is placed from the final width.
TfrmSettings::TfrmSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(425, 245);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, 425, 200);
    BuildGeneralTab();
    BuildGatewayTab();
    BuildMQTTTab();
    BuildRelayTab();
    BuildHistoryTab();
    BuildBridgeTab();
    // Connected after the pages are built, because adding the first tab already emits
    // currentChanged. From here on, opening a page that has a password asks for it, so a page that
    // is never looked at causes no request to the keyring.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        for (TStoredPassword* password : {&MQTTPassword, &HistoryPassword, &BridgePassword})
            if (PageControl1->currentWidget() == password->Page)
                LoadPassword(*password);
    });
    PageControl1->setCurrentWidget(TabSheet1);
    // As wide as every tab needs, so that none hides behind scroll buttons.
    if (const int tabs = PageControl1->tabBar()->sizeHint().width() + 8; tabs > width()) {
        setFixedWidth(tabs);
        PageControl1->resize(tabs, PageControl1->height());
    }

    btOk = new QPushButton(QStringLiteral("Ok"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    // Measured from the right and bottom edges after any widening: at 425 by 245 the button lies
    // at 342, 212.
    btOk->setGeometry(width() - 8 - 75, height() - 8 - 25, 75, 25);
    btOk->setDefault(true);
    connect(btOk, &QPushButton::clicked, this, &TfrmSettings::btOkClick);
    // The device field is still empty here, so the first port found, if there is one, becomes the
    // current entry until FormActivate puts in the saved name.
    FillDeviceList();
}

void TfrmSettings::BuildGeneralTab() {
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("General"));
    cbZARControllerDebug =
        PlaceCheckBox(TabSheet1, "cbZARControllerDebug", QStringLiteral("Tab: ZARController Debug"), 16, 16);
    cbZarnetDebug = PlaceCheckBox(TabSheet1, "cbZarnetDebug", QStringLiteral("Tab: Zarnet Debug"), 16, 40);
    // Disabled, but still loaded by FormActivate and stored by btOkClick, so the saved value
    // passes through the dialog unchanged. The same holds for cbIDasByte.
    cbZarnetDebug->setEnabled(false);
    cbUTCtime = PlaceCheckBox(TabSheet1, "cbUTCtime", QStringLiteral("Send UTC time"), 16, 64);
    cbCloseConfirm = PlaceCheckBox(TabSheet1, "cbCloseConfirm", QStringLiteral("Close confirmation"), 16, 88);
    cbFilterLOGMessages =
        PlaceCheckBox(TabSheet1, "cbFilterLOGMessages", QStringLiteral("Filter LOG_MESSAGES"), 208, 16);
    cbFilterLOGMessages->setToolTip(QStringLiteral("Filter LOG_MESSAGES in messages/nodes grid"));
    cbMetricSystem = PlaceCheckBox(TabSheet1, "cbMetricSystem", QStringLiteral("Metric system"), 208, 40);
    cbSaveNodes = PlaceCheckBox(TabSheet1, "cbSaveNodes", QStringLiteral("Save nodes"), 208, 64);
    cbIDasByte = PlaceCheckBox(TabSheet1, "cbIDasByte", QStringLiteral("ID: assign as byte"), 208, 88);
    cbIDasByte->setEnabled(false);
    lbGatewayModePort =
        PlaceLabel(TabSheet1, "lbGatewayModePort", QStringLiteral("GW relaying port"), 16, 124);
    edServerPort = PlacePortField(TabSheet1, "edServerPort", 112, 120);
    KeepRightOf(lbGatewayModePort, edServerPort);
    lbGatewayModePort->setBuddy(edServerPort);
    lbNetworkName = PlaceLabel(TabSheet1, "lbNetworkName", QStringLiteral("Network"), 208, 124);
    edNetworkName = Place<QLineEdit>(TabSheet1, "edNetworkName", 262, 120, 140);
    KeepRightOf(lbNetworkName, edNetworkName);
    lbNetworkName->setBuddy(edNetworkName);
    edNetworkName->setToolTip(QStringLiteral("The name this network's rows carry in a history that several "
                                             "controllers share"));
}

void TfrmSettings::BuildGatewayTab() {
    tsGateway = new QWidget;
    tsGateway->setObjectName(QStringLiteral("tsGateway"));
    PageControl1->addTab(tsGateway, QStringLiteral("Gateway"));
    cbTCPactive = PlaceCheckBox(tsGateway, "cbTCPactive", QStringLiteral("TCP/IP"), 8, 8);
    lbIP = PlaceLabel(tsGateway, "lbIP", QStringLiteral("IP"), 8, 44);
    edIP = Place<QLineEdit>(tsGateway, "edIP", 32, 40, 104);
    lbIP->setBuddy(edIP);
    lbPort = PlaceLabel(tsGateway, "lbPort", QStringLiteral("Port"), 144, 44);
    edPort = PlacePortField(tsGateway, "edPort", 170, 40);
    KeepRightOf(lbPort, edPort);
    lbPort->setBuddy(edPort);
    cbSerialactive = PlaceCheckBox(tsGateway, "cbSerialactive", QStringLiteral("Serial"), 8, 80);
    lbDevice = PlaceLabel(tsGateway, "lbDevice", QStringLiteral("Device"), 8, 117);
    cbSerial = Place<QComboBox>(tsGateway, "cbSerial", 48, 112, 176);
    KeepRightOf(lbDevice, cbSerial);
    // Editable so that a device missing from the list can be typed. NoInsert keeps Enter from
    // adding the typed text to the list, which is to hold the ports found.
    cbSerial->setEditable(true);
    cbSerial->setInsertPolicy(QComboBox::NoInsert);
    lbDevice->setBuddy(cbSerial);
    SpeedButton1 = Place<QToolButton>(tsGateway, "SpeedButton1", 224, 113);
    SpeedButton1->resize(23, 22);
    // A gap of 0 keeps the refresh button attached to the list, even when a wide caption has
    // pushed the list to the right.
    KeepRightOf(cbSerial, SpeedButton1, 0);
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    SpeedButton1->setToolTip(QStringLiteral("Refresh the list of serial devices"));
    lbBaud = PlaceLabel(tsGateway, "lbBaud", QStringLiteral("Baud"), 264, 117);
    KeepRightOf(SpeedButton1, lbBaud);
    cbBaudRate = Place<QComboBox>(tsGateway, "cbBaudRate", 304, 112, 64);
    // The order matters, as the setting stores the index and not the rate: index 4 stands for
    // 115200. A rate inserted in the middle would change the meaning of saved settings.
    cbBaudRate->addItems({"9600", "19200", "38400", "57600", "115200"});
    // Measured again now that the rates are in, and never narrower than 64.
    cbBaudRate->resize(std::max(64, cbBaudRate->sizeHint().width()), cbBaudRate->height());
    KeepRightOf(lbBaud, cbBaudRate);
    lbBaud->setBuddy(cbBaudRate);

    cbReconnect =
        PlaceCheckBox(tsGateway, "cbReconnect", QStringLiteral("Reconnect when the link is lost"), 208, 8);
    cbAnswerRequests = PlaceCheckBox(
        tsGateway, "cbAnswerRequests",
        QStringLiteral("Answer the nodes' requests (ID, time, configuration, firmware)"), 8, 148);
    cbAnswerRequests->setToolTip(QStringLiteral("Off for a window that watches a network another controller "
                                                "serves, such as zarnet serve"));

    // These two connections make the check boxes act as a pair in which switching one sets the
    // other to the opposite.
    connect(cbTCPactive, &QCheckBox::toggled, this, &TfrmSettings::cbTCPactiveChange);
    connect(cbSerialactive, &QCheckBox::toggled, this, &TfrmSettings::cbSerialactiveChange);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmSettings::SpeedButton1Click);
}

void TfrmSettings::BuildMQTTTab() {
    tsMQTT = new QWidget;
    tsMQTT->setObjectName(QStringLiteral("tsMQTT"));
    PageControl1->addTab(tsMQTT, QStringLiteral("MQTT"));
    cbMQTTactive =
        PlaceCheckBox(tsMQTT, "cbMQTTactive",
                      QStringLiteral("Gateway behind an MQTT broker, instead of serial or TCP/IP"), 8, 8);
    PlaceLineFields(*this, tsMQTT, MQTTRows,
                    {{&TfrmSettings::edMQTTHost, "edMQTTHost", "Host", 0, 0, "",
                      "A numeric address never waits for a name lookup"},
                     {&TfrmSettings::edMQTTSubscribe, "edMQTTSubscribe", "Subscribe", 0, 1, "",
                      "The topic prefix the gateway publishes its lines under"},
                     {&TfrmSettings::edMQTTPublish, "edMQTTPublish", "Publish", 1, 1, "",
                      "The topic prefix this program publishes its lines under"},
                     {&TfrmSettings::edMQTTClientID, "edMQTTClientID", "Client ID", 0, 2, "made unique", ""},
                     {&TfrmSettings::edMQTTCAFile, "edMQTTCAFile", "CA file", 1, 2, "the system's",
                      "The certificate authorities that TLS trusts"},
                     {&TfrmSettings::edMQTTUser, "edMQTTUser", "User", 0, 3, "none", ""},
                     {&TfrmSettings::edMQTTPassword, "edMQTTPassword", "Password", 1, 3, "",
                      "Kept in the desktop's keyring, never in the settings file"}});
    // Possible from here on, since PlaceLineFields has just set edMQTTPassword.
    edMQTTPassword->setEchoMode(QLineEdit::Password);
    std::tie(edMQTTPort, cbMQTTTLS) = PlaceBrokerPort(tsMQTT, "edMQTTPort", "cbMQTTTLS");
    lbMQTTKeyring = PlaceNoteLine(tsMQTT, "lbMQTTKeyring", MQTTRows[3] + 25, PageControl1->width());
    ShowAsWarning(lbMQTTKeyring);
    // Ties the field to its note, its page and the way to its key. The key is a function rather
    // than a text because host and user may change while the dialog is open, and it must follow
    // the settings at the moment of the call.
    MQTTPassword = {edMQTTPassword, lbMQTTKeyring, tsMQTT,
                    [](const TAppSettings& s) { return MQTTPasswordKey(s.MQTT); }};
    EnableWithUser(edMQTTUser, edMQTTPassword);
}

void TfrmSettings::BuildHistoryTab() {
    tsHistory = new QWidget;
    tsHistory->setObjectName(QStringLiteral("tsHistory"));
    PageControl1->addTab(tsHistory, QStringLiteral("History"));
    cbHistoryDriver =
        PlaceField<QComboBox>(tsHistory, "cbHistoryDriver", QStringLiteral("Kept in"), 0, HistoryRows[0]);
    // The item data is what TakeHistoryPage saves, so the captions may change freely. The order
    // may not: other methods take index 1 for PostgreSQL.
    cbHistoryDriver->addItem(QStringLiteral("SQLite file"), QStringLiteral("sqlite"));
    cbHistoryDriver->addItem(QStringLiteral("PostgreSQL"), QStringLiteral("postgresql"));
    PlaceLineFields(
        *this, tsHistory, HistoryRows,
        {{&TfrmSettings::edHistoryFile, "edHistoryFile", "File", 1, 0, "",
          "A name without a folder lies beside the node file"},
         {&TfrmSettings::edHistoryHost, "edHistoryHost", "Host", 0, 1, "", "The PostgreSQL server"},
         {&TfrmSettings::edHistoryDatabase, "edHistoryDatabase", "Database", 0, 2, "", ""},
         {&TfrmSettings::edHistoryUser, "edHistoryUser", "User", 1, 2, "yours", ""},
         {&TfrmSettings::edHistoryPassword, "edHistoryPassword", "Password", 0, 3, "~/.pgpass",
          "Kept in the desktop's keyring, never in the settings file; empty: PostgreSQL's own ~/.pgpass"},
         {&TfrmSettings::edHistoryCAFile, "edHistoryCAFile", "CA file", 0, 4, "~/.postgresql/root.crt",
          "The certificate authorities that verify-ca and verify-full trust"}});
    edHistoryPassword->setEchoMode(QLineEdit::Password);
    edHistoryPort = MakePortField(
        PlaceField<QSpinBox>(tsHistory, "edHistoryPort", QStringLiteral("Port"), 1, HistoryRows[1]));
    cbHistorySSLMode =
        PlaceField<QComboBox>(tsHistory, "cbHistorySSLMode", QStringLiteral("SSL mode"), 1, HistoryRows[3]);
    cbHistorySSLMode->addItems({"disable", "allow", "prefer", "require", "verify-ca", "verify-full"});
    // A width of 0 asks for the content's size, but the button has no caption yet, so it is
    // resized after setText.
    btHistoryTest = Place<QPushButton>(tsHistory, "btHistoryTest", FieldColumns[1], HistoryRows[4] - 1, 0);
    btHistoryTest->setText(QStringLiteral("Test connection"));
    btHistoryTest->resize(btHistoryTest->sizeHint());
    lbHistoryTest = PlaceNoteLine(tsHistory, "lbHistoryTest", HistoryRows[4] + 26, PageControl1->width());
    // The password's note and the finding of a test share one label, which is why ShowKeyringState
    // treats this label differently from the other two.
    HistoryPassword = {edHistoryPassword, lbHistoryTest, tsHistory,
                       [](const TAppSettings& s) { return HistoryPasswordKey(s.HistoryServer); }};

    // Connected after all fields exist, because the handler touches each of them and adding the
    // first item already changes the index.
    connect(cbHistoryDriver, &QComboBox::currentIndexChanged, this, &TfrmSettings::cbHistoryDriverChange);
    connect(btHistoryTest, &QPushButton::clicked, this, &TfrmSettings::btHistoryTestClick);
    // The watcher reports in the dialog's thread, so the labels and the button may be touched here
    // although the probe ran on a worker.
    connect(&HistoryTest, &QFutureWatcher<std::string>::finished, this, [this] {
        // A long finding is read in full in the tooltip.
        const QString finding = QString::fromStdString(HistoryTest.result());
        lbHistoryTest->setText(
            lbHistoryTest->fontMetrics().elidedText(finding, Qt::ElideRight, lbHistoryTest->width()));
        lbHistoryTest->setToolTip(finding);
        // Undoes the disabling in btHistoryTestClick, so a new test can start once the finding is
        // shown.
        btHistoryTest->setEnabled(true);
    });
}

void TfrmSettings::BuildBridgeTab() {
    tsBridge = new QWidget;
    tsBridge->setObjectName(QStringLiteral("tsBridge"));
    PageControl1->addTab(tsBridge, QStringLiteral("Home automation"));
    cbBridgeEnabled = PlaceCheckBox(tsBridge, "cbBridgeEnabled",
                                    QStringLiteral("Bridge to a home-automation broker"), 8, 8);
    cbBridgeEnabled->setToolTip(QStringLiteral("Each value on a topic of its own, each sensor announced for "
                                               "discovery: the hub finds new sensors by itself"));
    // The 0 is no real position: the next line moves the box to 16 pixels right of the switch
    // before it, whatever width that caption takes.
    cbBridgeCommands = PlaceCheckBox(tsBridge, "cbBridgeCommands", QStringLiteral("Take commands"), 0, 8);
    KeepRightOf(cbBridgeEnabled, cbBridgeCommands, 16);
    cbBridgeCommands->setToolTip(
        QStringLiteral("The hub may set switches, lights and covers: PREFIX/N/S/V_NAME/set"));
    PlaceLineFields(
        *this, tsBridge, MQTTRows,
        {{&TfrmSettings::edBridgeHost, "edBridgeHost", "Host", 0, 0, "",
          "The hub's broker; a numeric address never waits for a name lookup"},
         {&TfrmSettings::edBridgeClientID, "edBridgeClientID", "Client ID", 0, 1, "zarnet-bridge-<host>", ""},
         {&TfrmSettings::edBridgeCAFile, "edBridgeCAFile", "CA file", 1, 1, "the system's",
          "The certificate authorities that TLS trusts"},
         {&TfrmSettings::edBridgeUser, "edBridgeUser", "User", 0, 2, "none", ""},
         {&TfrmSettings::edBridgePassword, "edBridgePassword", "Password", 1, 2, "",
          "Kept in the desktop's keyring, never in the settings file"},
         {&TfrmSettings::edBridgePrefix, "edBridgePrefix", "Prefix", 0, 3, "",
          "The topics' prefix: PREFIX/N/S/V_NAME, PREFIX/N/availability, PREFIX/bridge/state"}});
    edBridgePassword->setEchoMode(QLineEdit::Password);
    std::tie(edBridgePort, cbBridgeTLS) = PlaceBrokerPort(tsBridge, "edBridgePort", "cbBridgeTLS");
    // The discovery switch stands where the prefix field's label would.
    cbBridgeDiscovery = PlaceCheckBox(tsBridge, "cbBridgeDiscovery", QStringLiteral("Discovery"),
                                      FieldColumns[1], MQTTRows[3] + 2);
    cbBridgeDiscovery->setToolTip(
        QStringLiteral("Announces every sensor under this prefix, as the hub's MQTT "
                       "discovery expects"));
    // Created at 0 and moved behind its check box. The width can be worked out only after that
    // move, so that the field ends 16 pixels before the full width, at 409 of 425.
    edBridgeDiscoveryPrefix = Place<QLineEdit>(tsBridge, "edBridgeDiscoveryPrefix", 0, MQTTRows[3]);
    KeepRightOf(cbBridgeDiscovery, edBridgeDiscoveryPrefix);
    edBridgeDiscoveryPrefix->resize(PageControl1->width() - 8 - 8 - edBridgeDiscoveryPrefix->x(),
                                    edBridgeDiscoveryPrefix->height());
    lbBridgeKeyring = PlaceNoteLine(tsBridge, "lbBridgeKeyring", MQTTRows[3] + 25, PageControl1->width());
    ShowAsWarning(lbBridgeKeyring);
    BridgePassword = {edBridgePassword, lbBridgeKeyring, tsBridge,
                      [](const TAppSettings& s) { return BridgePasswordKey(s.Bridge); }};
    EnableWithUser(edBridgeUser, edBridgePassword);
    // Fires on a change of the box alone, so FillBridgePage also sets the field's state itself.
    connect(cbBridgeDiscovery, &QCheckBox::toggled, edBridgeDiscoveryPrefix, &QLineEdit::setEnabled);
}

void TfrmSettings::BuildRelayTab() {
    tsRelay = new QWidget;
    tsRelay->setObjectName(QStringLiteral("tsRelay"));
    PageControl1->addTab(tsRelay, QStringLiteral("Relay"));
    // The tab widget's width less 8 pixels on either side, shared by the three controls of the
    // page.
    const int width = PageControl1->width() - 16;
    lbRelayAllow = new QLabel(QStringLiteral("Clients allowed to use the relay: addresses and CIDR ranges, "
                                             "comma-separated; * allows every address"),
                              tsRelay);
    lbRelayAllow->setObjectName(QStringLiteral("lbRelayAllow"));
    lbRelayAllow->setWordWrap(true);
    lbRelayAllow->setGeometry(8, 6, width, 32);
    edRelayAllow = new QPlainTextEdit(tsRelay);
    edRelayAllow->setObjectName(QStringLiteral("edRelayAllow"));
    edRelayAllow->setGeometry(8, 40, width, 56);
    // Tab moves on to the next control instead of putting a tab character into the list.
    edRelayAllow->setTabChangesFocus(true);
    lbRelayAllow->setBuddy(edRelayAllow);
    lbRelayAllowCheck = new QLabel(tsRelay);
    lbRelayAllowCheck->setObjectName(QStringLiteral("lbRelayAllowCheck"));
    lbRelayAllowCheck->setWordWrap(true);
    lbRelayAllowCheck->setGeometry(8, 100, width, 44);
    lbRelayAllowCheck->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ShowAsWarning(lbRelayAllowCheck);
    // Connected for every change of the text, so the verdict is renewed with each key and also
    // when FormActivate loads the saved list.
    connect(edRelayAllow, &QPlainTextEdit::textChanged, this, &TfrmSettings::edRelayAllowChange);
}

// Says what the list will do before it is saved, so a typing error does not lock anyone out
// or let everyone in unnoticed.
void TfrmSettings::edRelayAllowChange() {
    // Parses the whole text afresh, so the verdict depends on nothing from earlier keys. More than
    // one finding can apply, such as an ignored entry next to one that lets everyone in, so they
    // are gathered and joined.
    const TAddressList list = TAddressList::Parse(edRelayAllow->toPlainText());
    QStringList verdict;
    if (!list.Malformed().isEmpty())
        verdict << QStringLiteral("Not an address or range, ignored: %1.").arg(list.Malformed().join(", "));
    if (list.IsLoopbackFallback())
        verdict << QStringLiteral("No valid entry: only this computer may connect.");
    if (list.AllowsEveryone())
        verdict << QStringLiteral(
            "Every address may connect: anyone who reaches this port can steer the network.");
    // Without findings the joined text is empty, which removes the warning of an earlier state.
    lbRelayAllowCheck->setText(verdict.join(' '));
}

void TfrmSettings::showEvent(QShowEvent* event) {
    // Runs before the base class handles the event. Each showing thus starts from Settings, and
    // edits left from a showing that was closed without Ok are dropped.
    FormActivate();
    QDialog::showEvent(event);
}

void TfrmSettings::FormActivate() {
    edIP->setText(QString::fromStdString(Settings.IP));
    edPort->setValue(Settings.Port);
    // Replaces whatever FillDeviceList had chosen, and need not be a name from the list.
    cbSerial->setEditText(QString::fromStdString(Settings.COM));
    edServerPort->setValue(Settings.RelayPort);
    cbTCPactive->setChecked(Settings.TCPActive);
    // Set explicitly rather than left to the toggle handlers. Both boxes start unchecked, so with
    // TCPActive false the line above changes nothing, emits nothing and would leave both off.
    cbSerialactive->setChecked(!Settings.TCPActive);
    cbBaudRate->setCurrentIndex(Settings.SpeedIndex);
    cbZARControllerDebug->setChecked(Settings.Debugging);
    cbZarnetDebug->setChecked(Settings.LogParse);
    cbUTCtime->setChecked(Settings.UTCTime);
    cbCloseConfirm->setChecked(Settings.CloseConfirm);
    cbFilterLOGMessages->setChecked(Settings.FilterLog);
    cbMetricSystem->setChecked(Settings.MetricSystem);
    cbSaveNodes->setChecked(Settings.SaveNodes);
    cbIDasByte->setChecked(IDAsByte);
    edRelayAllow->setPlainText(ToQString(Settings.RelayAllow));
    cbReconnect->setChecked(Settings.Reconnect);
    cbAnswerRequests->setChecked(Settings.AnswerRequests);
    edNetworkName->setText(Text(Settings.NetworkName));
    // Must come before the pages are filled. Filling may start a keyring request at once, which
    // remembers this number; raised afterwards, it would make the reply look late and the password
    // would be dropped.
    ++Showing;
    FillMQTTPage();
    FillHistoryPage();
    FillBridgePage();
}

void TfrmSettings::FillMQTTPage() {
    const TMQTTSettings& m = Settings.MQTT;
    cbMQTTactive->setChecked(m.Active);
    edMQTTHost->setText(Text(m.Host));
    edMQTTPort->setValue(m.Port);
    edMQTTSubscribe->setText(Text(m.Subscribe));
    edMQTTPublish->setText(Text(m.Publish));
    edMQTTClientID->setText(Text(m.ClientID));
    edMQTTUser->setText(Text(m.User));
    cbMQTTTLS->setChecked(m.TLS);
    edMQTTCAFile->setText(Text(m.CAFile));
    // Starts the password over for this showing. Its key is computed from Settings, not from the
    // fields above.
    ResetPassword(MQTTPassword);
}

// Leaves the password out: btOkClick passes it to SavePassword after this method, when the new key
// can be computed.
void TfrmSettings::TakeMQTTPage() {
    TMQTTSettings& m = Settings.MQTT;
    m.Active = cbMQTTactive->isChecked();
    m.Host = Trimmed(edMQTTHost);
    m.Port = static_cast<uint16_t>(edMQTTPort->value());
    m.Subscribe = Trimmed(edMQTTSubscribe);
    m.Publish = Trimmed(edMQTTPublish);
    m.ClientID = Trimmed(edMQTTClientID);
    m.User = Trimmed(edMQTTUser);
    m.TLS = cbMQTTTLS->isChecked();
    m.CAFile = Trimmed(edMQTTCAFile);
}

void TfrmSettings::FillBridgePage() {
    const TBridgeSettings& b = Settings.Bridge;
    cbBridgeEnabled->setChecked(b.Enabled);
    cbBridgeCommands->setChecked(b.Commands);
    edBridgeHost->setText(Text(b.Host));
    edBridgePort->setValue(b.Port);
    cbBridgeTLS->setChecked(b.TLS);
    edBridgeClientID->setText(Text(b.ClientID));
    edBridgeCAFile->setText(Text(b.CAFile));
    edBridgeUser->setText(Text(b.User));
    edBridgePrefix->setText(Text(b.Prefix));
    cbBridgeDiscovery->setChecked(b.Discovery);
    edBridgeDiscoveryPrefix->setText(Text(b.DiscoveryPrefix));
    // Needed next to the toggled connection: if the box already had this state, setChecked emits
    // nothing and the field could keep the wrong one.
    edBridgeDiscoveryPrefix->setEnabled(b.Discovery);
    ResetPassword(BridgePassword);
}

// An emptied prefix stands for its default, as in the settings file.
void TfrmSettings::TakeBridgePage() {
    TBridgeSettings& b = Settings.Bridge;
    // A default-constructed object supplies the fallback prefixes, so they are defined in one
    // place and not repeated here.
    const TBridgeSettings defaults;
    b.Enabled = cbBridgeEnabled->isChecked();
    b.Commands = cbBridgeCommands->isChecked();
    b.Host = Trimmed(edBridgeHost);
    b.Port = static_cast<uint16_t>(edBridgePort->value());
    b.TLS = cbBridgeTLS->isChecked();
    b.ClientID = Trimmed(edBridgeClientID);
    b.CAFile = Trimmed(edBridgeCAFile);
    b.User = Trimmed(edBridgeUser);
    b.Discovery = cbBridgeDiscovery->isChecked();
    // Trimmed before the test, so a prefix of nothing but blanks also falls back to the default.
    const std::string prefix = Trimmed(edBridgePrefix), discoveryPrefix = Trimmed(edBridgeDiscoveryPrefix);
    b.Prefix = prefix.empty() ? defaults.Prefix : prefix;
    b.DiscoveryPrefix = discoveryPrefix.empty() ? defaults.DiscoveryPrefix : discoveryPrefix;
}

void TfrmSettings::FillHistoryPage() {
    const THistoryServer& h = Settings.HistoryServer;
    const std::optional<THistoryDriver> driver = HistoryDriverNamed(Settings.HistoryDriver);
    // A name that stands for no known driver gives an empty optional, which is not equal to
    // PostgreSQL and so selects the SQLite entry.
    cbHistoryDriver->setCurrentIndex(driver == THistoryDriver::PostgreSQL ? 1 : 0);
    edHistoryFile->setText(Text(Settings.HistoryFile));
    edHistoryHost->setText(Text(h.Host));
    edHistoryPort->setValue(h.Port);
    edHistoryDatabase->setText(Text(h.Database));
    edHistoryUser->setText(Text(h.User));
    // The list is not editable, so a mode it does not contain leaves the selection as it was.
    cbHistorySSLMode->setCurrentText(Text(h.SSLMode));
    edHistoryCAFile->setText(Text(h.CAFile));
    // A finding from an earlier showing may be about another server, so it goes.
    lbHistoryTest->clear();
    // Called directly because currentIndexChanged stays silent when the index was already the
    // right one, and the fields would keep their old state.
    cbHistoryDriverChange();
    ResetPassword(HistoryPassword);
}

void TfrmSettings::TakeHistoryPage() {
    THistoryServer& h = Settings.HistoryServer;
    // Takes the item's data, "sqlite" or "postgresql", and not the caption the user sees.
    Settings.HistoryDriver = ToBytes(cbHistoryDriver->currentData().toString());
    // An emptied file name keeps the one set before, unlike the server's fields below, which are
    // stored even when empty.
    if (const std::string file = Trimmed(edHistoryFile); !file.empty())
        Settings.HistoryFile = file;
    h.Host = Trimmed(edHistoryHost);
    h.Port = static_cast<uint16_t>(edHistoryPort->value());
    h.Database = Trimmed(edHistoryDatabase);
    h.User = Trimmed(edHistoryUser);
    h.SSLMode = ToBytes(cbHistorySSLMode->currentText());
    h.CAFile = Trimmed(edHistoryCAFile);
}

// The fields of the other kind step back.
void TfrmSettings::cbHistoryDriverChange() {
    // The fields are only disabled, never cleared, so the entries for both kinds survive switching
    // back and forth and are both saved.
    const bool server = cbHistoryDriver->currentIndex() == 1;
    edHistoryFile->setEnabled(!server);
    for (QWidget* field :
         std::initializer_list<QWidget*>{edHistoryHost, edHistoryPort, edHistoryDatabase, edHistoryUser,
                                         edHistoryPassword, cbHistorySSLMode, edHistoryCAFile})
        field->setEnabled(server);
}

// What the page says now, not what was saved.
THistoryTarget TfrmSettings::HistoryPageTarget() const {
    THistoryTarget target;
    target.Driver =
        cbHistoryDriver->currentIndex() == 1 ? THistoryDriver::PostgreSQL : THistoryDriver::SQLite;
    const std::string file = Trimmed(edHistoryFile);
    // HistoryFilePath is optional: when set, it turns the typed name into the path to open,
    // otherwise the name is used as it stands.
    target.File = HistoryFilePath ? HistoryFilePath(file) : file;
    // Filled by position: host, port, database, user, SSL mode, CA file. A new or moved member of
    // the server type has to be matched here.
    target.Server = {
        Trimmed(edHistoryHost), static_cast<uint16_t>(edHistoryPort->value()), Trimmed(edHistoryDatabase),
        Trimmed(edHistoryUser), ToBytes(cbHistorySSLMode->currentText()),      Trimmed(edHistoryCAFile)};
    target.Password = ToBytes(edHistoryPassword->text());
    return target;
}

void TfrmSettings::btHistoryTestClick() {
    // One test at a time, as the watcher follows a single future and the label has room for one
    // finding.
    if (HistoryTest.isRunning())
        return;
    btHistoryTest->setEnabled(false);
    lbHistoryTest->setText(QStringLiteral("Testing…"));
    lbHistoryTest->setToolTip({});
    // The target is built here, in the dialog's thread, and moves into the task as a copy. The
    // worker reads no widgets, and edits made during the test do not affect it.
    HistoryTest.setFuture(QtConcurrent::run([target = HistoryPageTarget()] { return ProbeHistory(target); }));
}

// A page that is showing asks the keyring again at once.
void TfrmSettings::ResetPassword(TStoredPassword& password) {
    password.Field->clear();
    // Asked is cleared so that LoadPassword may ask again in this showing, and Loaded because the
    // field no longer holds what the keyring returned.
    password.Asked = password.Loaded = false;
    ShowKeyringState(password);
    // No currentChanged comes for a page that is already in front, so its password has to be
    // requested here. The other pages wait until their tab is opened.
    if (PageControl1->currentWidget() == password.Page)
        LoadPassword(password);
}

void TfrmSettings::LoadPassword(TStoredPassword& password) {
    if (!Secrets || password.Asked)
        return;
    // Set before the request goes out, not when the reply comes, so that leaving the tab and
    // returning while the keyring is still busy does not ask twice.
    password.Asked = true;
    // The reply may come after the dialog is gone. The pointer then reads as null and is tested
    // first, because password is a reference into the same dialog.
    QPointer<TfrmSettings> self(this);
    // The callback keeps the number of the showing that asked. If showing 3 asked and the dialog
    // has been opened again since, Showing is 4 and the late reply is dropped instead of landing
    // in the new showing's field.
    Secrets->Read(password.Key(Settings), [self, &password, showing = Showing](const QString& stored) {
        if (!self || self->Showing != showing)
            return;
        // What the user typed meanwhile stands.
        if (!password.Field->isModified()) {
            // setText leaves the field marked as unmodified, so SavePassword does not mistake a
            // loaded password for a typed one. Loaded records that the text came from the keyring.
            password.Field->setText(stored);
            password.Loaded = true;
        }
        self->ShowKeyringState(password);
    });
}

void TfrmSettings::ShowKeyringState(const TStoredPassword& password) {
    // Called at the reset and again after a reply, since by then it may be known whether a keyring
    // answers. Without a secret store there is nothing to warn about, and the note is cleared
    // unless it is the one shared with the test.
    if (Secrets && !Secrets->HasKeyring())
        password.Note->setText(QStringLiteral("No keyring answers: the password is kept for this run only."));
    else if (password.Note != lbHistoryTest) // which tells a test's finding too
        password.Note->clear();
}

// Only a password the user typed, or one shown for a server or user that has since changed, is
// stored: a field the keyring had not yet filled must not wipe what it holds.
void TfrmSettings::SavePassword(TStoredPassword& password, const QString& keyBefore, bool hasUser) {
    // Computed after the page was taken, so it belongs to the new server and user, while keyBefore
    // belongs to the old ones.
    const QString key = password.Key(Settings);
    // If the keyring filled the field under one key and the host was then edited so that the key
    // differs, the untouched password is written under the new key. Without this it would be
    // missing at the next showing.
    const bool moved = password.Loaded && key != keyBefore;
    // Without a user nothing is stored, whatever the field holds. A typed password that was
    // emptied again still counts as modified, so the empty text is written.
    if (Secrets && hasUser && (password.Field->isModified() || moved))
        Secrets->Write(key, password.Field->text());
}

void TfrmSettings::btOkClick() {
    Settings.COM = cbSerial->currentText().trimmed().toStdString();
    Settings.IP = edIP->text().trimmed().toStdString();
    Settings.Port = static_cast<uint16_t>(edPort->value());
    Settings.RelayPort = static_cast<uint16_t>(edServerPort->value());
    Settings.TCPActive = cbTCPactive->isChecked();
    Settings.SpeedIndex = cbBaudRate->currentIndex();
    Settings.Debugging = cbZARControllerDebug->isChecked();
    Settings.LogParse = cbZarnetDebug->isChecked();
    Settings.UTCTime = cbUTCtime->isChecked();
    Settings.CloseConfirm = cbCloseConfirm->isChecked();
    Settings.FilterLog = cbFilterLOGMessages->isChecked();
    Settings.MetricSystem = cbMetricSystem->isChecked();
    Settings.SaveNodes = cbSaveNodes->isChecked();
    IDAsByte = cbIDasByte->isChecked();
    // Split and joined again, so the entries are stored on one line with ", " between them,
    // however they were separated in the field.
    Settings.RelayAllow = ToBytes(TAddressList::SplitEntries(edRelayAllow->toPlainText()).join(", "));
    Settings.Reconnect = cbReconnect->isChecked();
    Settings.AnswerRequests = cbAnswerRequests->isChecked();
    // An empty name keeps the one set before, so the network is not left nameless by clearing the
    // field.
    if (const std::string name = Trimmed(edNetworkName); !name.empty())
        Settings.NetworkName = name;
    // For each of the three passwords the order is fixed: note the old key, take the page, then
    // save. Key reads Settings, so once the page is taken the old key can no longer be computed
    // and a move would go unnoticed.
    const QString mqttKeyBefore = MQTTPassword.Key(Settings);
    TakeMQTTPage();
    SavePassword(MQTTPassword, mqttKeyBefore, !Settings.MQTT.User.empty());
    const QString historyKeyBefore = HistoryPassword.Key(Settings);
    TakeHistoryPage();
    SavePassword(HistoryPassword, historyKeyBefore, !Settings.HistoryServer.User.empty());
    const QString bridgeKeyBefore = BridgePassword.Key(Settings);
    TakeBridgePage();
    SavePassword(BridgePassword, bridgeKeyBefore, !Settings.Bridge.User.empty());
    // Comes last, so whoever waits for the dialog's acceptance finds Settings complete.
    accept();
}

void TfrmSettings::cbTCPactiveChange() {
    // The two handlers call each other but come to rest, because setChecked emits toggled only on
    // a change. Switching TCP on turns serial off, whose handler sets TCP on again, which it
    // already is, and the chain ends.
    cbSerialactive->setChecked(!cbTCPactive->isChecked());
}

void TfrmSettings::cbSerialactiveChange() {
    cbTCPactive->setChecked(!cbSerialactive->isChecked());
}

void TfrmSettings::SpeedButton1Click() {
    FillDeviceList();
}

// A name the user typed stays: the gateway may not be plugged in yet, and a pseudo-terminal
// is never listed.
void TfrmSettings::FillDeviceList() {
    // Read before clear(), which empties the edit field along with the list.
    const QString typed = cbSerial->currentText();
    cbSerial->clear();
    // Lists the full system location rather than the short port name, so a chosen entry has the
    // same form as a device path typed by hand.
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        cbSerial->addItem(port.systemLocation());
    if (!typed.isEmpty())
        cbSerial->setEditText(typed);
    else if (cbSerial->count() > 0)
        cbSerial->setCurrentIndex(0);
}
