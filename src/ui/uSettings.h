#pragma once

#include "history/uHistoryTarget.h"
#include "services/uAppSettings.h"

#include <QDialog>
#include <QFutureWatcher>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TSecretStore;

// The settings dialog. The main window fills Settings before showing it and reads it back
// afterwards; only "Ok" changes it.
class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSettings(QWidget* parent = nullptr);

    // The copy the dialog edits; items it has no control for pass through unchanged.
    TAppSettings Settings;
    bool IDAsByte = false; // kept in the dialog only
    // Where the broker's and the history server's passwords are kept: never in Settings, so
    // never in the settings file.
    TSecretStore* Secrets = nullptr;
    // Where the history file of a name lies.
    std::function<std::string(const std::string& name)> HistoryFilePath;

    void FormActivate();
    void btOkClick();
    void cbTCPactiveChange();
    void cbSerialactiveChange();
    void SpeedButton1Click();

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* tsGateway;
    QCheckBox* cbZARControllerDebug;
    QCheckBox* cbZarnetDebug;
    QCheckBox* cbUTCtime;
    QCheckBox* cbCloseConfirm;
    QCheckBox* cbFilterLOGMessages;
    QCheckBox* cbMetricSystem;
    QCheckBox* cbSaveNodes;
    QCheckBox* cbIDasByte;
    QLabel* lbGatewayModePort;
    QSpinBox* edServerPort;
    QCheckBox* cbTCPactive;
    QLabel* lbIP;
    QLineEdit* edIP;
    QLabel* lbPort;
    QSpinBox* edPort;
    QCheckBox* cbSerialactive;
    QLabel* lbDevice;
    QComboBox* cbSerial;
    QToolButton* SpeedButton1;
    QLabel* lbBaud;
    QComboBox* cbBaudRate;
    QCheckBox* cbReconnect;
    QCheckBox* cbAnswerRequests;
    QWidget* tsMQTT;
    QCheckBox* cbMQTTactive;
    QCheckBox* cbMQTTTLS;
    QLineEdit* edMQTTHost;
    QSpinBox* edMQTTPort;
    QLineEdit* edMQTTSubscribe;
    QLineEdit* edMQTTPublish;
    QLineEdit* edMQTTClientID;
    QLineEdit* edMQTTCAFile;
    QLineEdit* edMQTTUser;
    QLineEdit* edMQTTPassword;
    QLabel* lbMQTTKeyring;
    QWidget* tsRelay;
    QLabel* lbRelayAllow;
    QPlainTextEdit* edRelayAllow;
    QLabel* lbRelayAllowCheck;
    QLabel* lbNetworkName;
    QLineEdit* edNetworkName;
    QWidget* tsHistory;
    QComboBox* cbHistoryDriver;
    QLineEdit* edHistoryFile;
    QLineEdit* edHistoryHost;
    QSpinBox* edHistoryPort;
    QLineEdit* edHistoryDatabase;
    QLineEdit* edHistoryUser;
    QLineEdit* edHistoryPassword;
    QComboBox* cbHistorySSLMode;
    QLineEdit* edHistoryCAFile;
    QPushButton* btHistoryTest;
    QLabel* lbHistoryTest;
    QWidget* tsBridge;
    QCheckBox* cbBridgeEnabled;
    QCheckBox* cbBridgeCommands;
    QCheckBox* cbBridgeTLS;
    QCheckBox* cbBridgeDiscovery;
    QLineEdit* edBridgeHost;
    QSpinBox* edBridgePort;
    QLineEdit* edBridgeClientID;
    QLineEdit* edBridgeCAFile;
    QLineEdit* edBridgeUser;
    QLineEdit* edBridgePassword;
    QLineEdit* edBridgePrefix;
    QLineEdit* edBridgeDiscoveryPrefix;
    QLabel* lbBridgeKeyring;
    QPushButton* btOk;

    // "Test connection": off the window's thread, the finding shown below the button.
    void btHistoryTestClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildGeneralTab();
    void BuildGatewayTab();
    void BuildMQTTTab();
    void BuildRelayTab();
    void BuildHistoryTab();
    void BuildBridgeTab();
    void edRelayAllowChange();
    void FillDeviceList();
    void FillMQTTPage();
    void TakeMQTTPage();
    void FillHistoryPage();
    void TakeHistoryPage();
    void FillBridgePage();
    void TakeBridgePage();
    void cbHistoryDriverChange();
    THistoryTarget HistoryPageTarget() const;

    // A password field whose text the keyring keeps.
    struct TStoredPassword {
        QLineEdit* Field = nullptr;
        QLabel* Note = nullptr; // says when no keyring answers
        QWidget* Page = nullptr;
        QString (*Key)(const TAppSettings& settings) = nullptr; // where the keyring keeps it
        bool Asked = false;
        bool Loaded = false;
    };
    // The stored password is read when its page is first looked at, so a dialog used for other
    // settings never wakes the keyring.
    void LoadPassword(TStoredPassword& password);
    void ShowKeyringState(const TStoredPassword& password);
    void SavePassword(TStoredPassword& password, const QString& keyBefore, bool hasUser);
    void ResetPassword(TStoredPassword& password);

    quint64 Showing = 0; // tells a late keyring answer which showing asked
    TStoredPassword MQTTPassword;
    TStoredPassword HistoryPassword;
    TStoredPassword BridgePassword;
    QFutureWatcher<std::string> HistoryTest;
};
