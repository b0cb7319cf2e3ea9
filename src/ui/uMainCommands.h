#pragma once

#include <QObject>

class QWidget;
class TController;
class TMainToolbar;
class TSecretStore;
struct TCompanionWindows;

// The toolbar's program commands: the settings and About dialogs, the diagnosis window and the
// update's notice and download. The desktop's keyring answers here for the passwords the
// controller and the settings dialog need.
class TMainCommands : public QObject {
    Q_OBJECT
public:
    TMainCommands(TController& controller, const TMainToolbar& toolbar, const TCompanionWindows& companions,
                  QWidget* window);

    void tbSettingsClick();
    void tbAboutClick();
    void ToolButton1Click();
    void tbUpdateSoftwareClick();

private:
    void BindKeyring();
    void ShowUpdateAvailable();

    TController& Controller;
    const TMainToolbar& Toolbar;
    const TCompanionWindows& Companions;
    QWidget* Window;
    TSecretStore* Secrets;
};
