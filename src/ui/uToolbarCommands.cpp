// The toolbar's own commands: the gateway connection, relay mode and the switches.
#include "controller/uController.h"
#include "core/uZarnetCore.h"
#include "services/uAppSettings.h"
#include "ui/uMainToolbar.h"

#include <QAction>
#include <QMessageBox>

void TMainToolbar::BindButtons() {
    connect(tbConnect, &QAction::triggered, this, &TMainToolbar::tbConnectClick);
    connect(tbDiscover, &QAction::triggered, this, &TMainToolbar::tbDiscoverClick);
    connect(tbGatewayMode, &QAction::triggered, this, &TMainToolbar::tbGatewayModeClick);
    connect(tbAutoID, &QAction::triggered, this, &TMainToolbar::tbAutoIDClick);
    connect(tbAutoFW, &QAction::triggered, this, &TMainToolbar::tbAutoFWClick);
    connect(tbRXonly, &QAction::triggered, this, &TMainToolbar::tbRXonlyClick);
    connect(tbLogging, &QAction::triggered, this, &TMainToolbar::tbLoggingClick);
    connect(&Controller, &TController::CannotConnect, this, &TMainToolbar::GatewayCannotConnect);
    connect(&Controller, &TController::SettingsChanged, this, &TMainToolbar::ShowSwitches);
}

// ---- gateway connection

// The button stays down while the link is lost and reconnected, and the status bar tells the
// state.
void TMainToolbar::tbConnectClick() {
    const bool down = tbConnect->isChecked();
    // First: settings that cannot work give the connect up at once, and the button with it.
    ShowConnected(down);
    if (down)
        Controller.Connect();
    else
        Controller.Disconnect();
}

void TMainToolbar::GatewayCannotConnect() {
    tbConnect->setChecked(false);
    ShowConnected(false);
}

void TMainToolbar::tbDiscoverClick() {
    Controller.Core().Discover();
}

// ---- relay mode

void TMainToolbar::tbGatewayModeClick() {
    if (tbGatewayMode->isChecked())
        Controller.StartRelay();
    else
        Controller.StopRelay();
}

// ---- the switches

void TMainToolbar::ShowSwitches(const TAppSettings& settings) {
    tbLogging->setChecked(settings.Logging);
    tbAutoFW->setChecked(settings.AutoFW);
    tbAutoID->setChecked(settings.AutoID);
}

void TMainToolbar::tbAutoIDClick() {
    Controller.SetAutoID(tbAutoID->isChecked());
}

void TMainToolbar::tbAutoFWClick() {
    Controller.SetAutoFW(tbAutoFW->isChecked());
}

void TMainToolbar::tbRXonlyClick() {
    Controller.SetRXOnly(tbRXonly->isChecked());
}

void TMainToolbar::tbLoggingClick() {
    if (!Controller.SetLogging(tbLogging->isChecked()))
        QMessageBox::warning(window(), window()->windowTitle(), "Error logging / check log file.");
}
