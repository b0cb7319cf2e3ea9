// The settings and About dialogs, the diagnosis window, the update's notice and the keyring.
#include "ui/uMainCommands.h"

#include "controller/uController.h"
#include "services/uQtText.h"
#include "services/uSecretStore.h"
#include "services/uSoftwareUpdate.h"
#include "ui/uMainToolbar.h"
#include "ui/uSettings.h"
#include "ui/uWindowParts.h"
#include "ui/ufrmAbout.h"

#include <QAction>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

TMainCommands::TMainCommands(TController& controller, const TMainToolbar& toolbar,
                             const TCompanionWindows& companions, QWidget* window)
    : QObject(window), Controller(controller), Toolbar(toolbar), Companions(companions), Window(window),
      Secrets(new TSecretStore(QStringLiteral("ZARController"), this)) {
    connect(toolbar.tbSettings, &QAction::triggered, this, &TMainCommands::tbSettingsClick);
    connect(toolbar.tbAbout, &QAction::triggered, this, &TMainCommands::tbAboutClick);
    connect(toolbar.ToolButton1, &QAction::triggered, this, &TMainCommands::ToolButton1Click);
    connect(toolbar.tbUpdateSoftware, &QAction::triggered, this, &TMainCommands::tbUpdateSoftwareClick);
    connect(&controller, &TController::UpdateAvailable, this, &TMainCommands::ShowUpdateAvailable);
    BindKeyring();
}

// The broker's and the history server's passwords come from the desktop's keyring.
void TMainCommands::BindKeyring() {
    Controller.SetPasswordSource([this](TSecret, const QString& key, std::function<void(std::string)> ready) {
        Secrets->Read(key, [ready = std::move(ready)](const QString& password) { ready(ToBytes(password)); });
    });
    connect(Secrets, &TSecretStore::NoKeyring, this, [this](const QString& reason) {
        Controller.Log("INFO", "No keyring answers (" + ToBytes(reason) +
                                   "): the MQTT password is kept for this run only");
    });
}

// ---- dialogs

void TMainCommands::tbSettingsClick() {
    if (!Companions.Settings)
        return;
    TfrmSettings& dialog = *Companions.Settings;
    dialog.Settings = Controller.Settings();
    dialog.Secrets = Secrets;
    dialog.HistoryFilePath = [this](const std::string& name) {
        return ToBytes(Controller.Files().DataFile(ToQString(name)));
    };
    dialog.exec();
    Controller.ApplySettings(dialog.Settings);
}

void TMainCommands::tbAboutClick() {
    if (!Companions.About)
        return;
    Companions.About->ShowProgramFiles(Controller.Files(), Controller.HistoryLocation());
    Companions.About->exec();
}

void TMainCommands::ToolButton1Click() {
    if (Companions.Diagnosis)
        Companions.Diagnosis->show();
}

// ---- update check

void TMainCommands::ShowUpdateAvailable() {
    Toolbar.tbUpdateSoftware->setEnabled(true);
    QMessageBox::information(
        Window, Window->windowTitle(),
        QStringLiteral("New update available. Press update to download most recent ZARController version."));
}

void TMainCommands::tbUpdateSoftwareClick() {
    const QUrl address(Controller.UpdateChecker().DownloadURL);
    if (!IsWebAddress(address)) {
        Controller.Log("ERROR", "Not opening the download address \"" +
                                    ToBytes(Controller.UpdateChecker().DownloadURL) +
                                    "\": only http and https addresses are opened");
        return;
    }
    QDesktopServices::openUrl(address);
}
