// The gateway connection and relay mode: the toolbar's link commands and the status bar.
#include "controller/uController.h"
#include "core/uZarnetCore.h"
#include "services/uQtText.h"
#include "services/uSecretStore.h"
#include "ui/uMain.h"

#include <QAction>
#include <QLabel>

// The broker's and the history server's passwords come from the desktop's keyring.
void TfrmMain::BindKeyring() {
    NetworkController->SetPasswordSource([this](TSecret, const QString& key,
                                                std::function<void(std::string)> ready) {
        Secrets->Read(key, [ready = std::move(ready)](const QString& password) { ready(ToBytes(password)); });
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
    // First: settings that cannot work give the connect up at once, and the button with it.
    Toolbar.ShowConnected(down, imlMain);
    if (down)
        NetworkController->Connect();
    else
        NetworkController->Disconnect();
}

// Nothing is left to wait for: the button comes up, and the status bar tells why.
void TfrmMain::GatewayCannotConnect() {
    Toolbar.tbConnect->setChecked(false);
    Toolbar.ShowConnected(false, imlMain);
}

void TfrmMain::ShowLinkStatus(const QString& text) {
    Status.ShowConnection(text);
}

void TfrmMain::ShowBridgeStatus(const QString& text) {
    const TBridgeSettings& bridge = AppSettings().Bridge;
    Status.ShowBridge(text, QStringLiteral("broker %1:%2").arg(ToQString(bridge.Host)).arg(bridge.Port));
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
