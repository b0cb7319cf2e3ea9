#pragma once

#include "services/uAppSettings.h"

#include <QDialog>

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
    // Where the broker's password is kept: never in Settings, so never in the settings file.
    TSecretStore* Secrets = nullptr;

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
    QPushButton* btOk;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildGeneralTab();
    void BuildGatewayTab();
    void BuildMQTTTab();
    void BuildRelayTab();
    void edRelayAllowChange();
    void FillDeviceList();
    void FillMQTTPage();
    void TakeMQTTPage();
    // The stored password is read when the page is first looked at, so a dialog used for
    // other settings never wakes the keyring.
    void LoadPassword();
    void ShowKeyringState();
    void SavePassword(const QString& keyBefore);

    quint64 Showing = 0; // tells a late keyring answer which showing asked
    bool PasswordAsked = false;
    bool PasswordLoaded = false;
};
