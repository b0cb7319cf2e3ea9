// The gateway connection and relay mode: the toolbar's link commands and the status bar.
#include "controller/uController.h"
#include "core/uZarnetCore.h"
#include "services/uQtText.h"
#include "services/uSecretStore.h"
#include "ui/uMain.h"

#include <QAction>
#include <QLabel>

// The broker's password comes from the desktop's keyring.
void TfrmMain::BindKeyring() {
    NetworkController->SetPasswordSource([this](const TMQTTSettings& mqtt,
                                                std::function<void(std::string)> ready) {
        Secrets->Read(MQTTPasswordKey(mqtt),
                      [ready = std::move(ready)](const QString& password) { ready(password.toStdString()); });
    });
    connect(Secrets, &TSecretStore::NoKeyring, this, [this](const QString& reason) {
        AddDebugLine(nullptr, "INFO",
                     "No keyring answers (" + ToBytes(reason) +
                         "): the MQTT password is kept for this run only");
    });
}

// ---- gateway connection

// The button is the user's wish, not the link's state: it stays down while the link is lost and
// reconnected, and the status bar tells the state.
void TfrmMain::tbConnectClick() {
    const bool down = Toolbar.tbConnect->isChecked();
    if (down)
        NetworkController->Connect();
    else
        NetworkController->Disconnect();
    Toolbar.ShowConnected(down, imlMain);
}

void TfrmMain::ShowLinkStatus(const QString& text) {
    Status.sbPanel0->setText(text);
    // In a narrow window a long reason is read in full here.
    Status.sbPanel0->setToolTip(text);
}

void TfrmMain::tbDiscoverClick() {
    Core().Discover();
}

// ---- relay mode

void TfrmMain::tbGatewayModeClick() {
    if (Toolbar.tbGatewayMode->isChecked())
        NetworkController->StartRelay();
    else
        NetworkController->StopRelay();
}
