// Start-up, shutdown, the settings file and the toolbar switches.
#include "app/uIniFile.h"
#include "app/uLogging.h"
#include "app/uSoftwareUpdate.h"
#include "app/uVersionInfo.h"
#include "core/uNodeFile.h"
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uClock.h"
#include "transport/uGatewayConnection.h"
#include "ui/uMain.h"
#include "ui/uNodePresenter.h"
#include "ui/uQtText.h"
#include "ui/uSendPanel.h"
#include "ui/uTrafficView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

const char* TrueFalse(bool value) {
    return value ? "TRUE" : "FALSE";
}

std::string ToolchainText() {
#ifdef __clang__
    const std::string compiler = "Clang " __clang_version__;
#else
    const std::string compiler = "GCC " __VERSION__;
#endif
    return "Built with " + compiler + " and Qt " + QT_VERSION_STR + " (running on Qt " + qVersion() + ")";
}

} // namespace

void TfrmMain::FormCreate() {
    CreateCore();
    CreateParts();

    TVersionInfo version;
    version.Load();
    Zarnet->ProgramVersion = {version.FileVersion[0], version.FileVersion[1], version.FileVersion[2],
                              version.FileVersion[3]};
    Zarnet->ProgramVersionText = version.VersionText;
    BuildText = version.BuildText;
    setWindowTitle(QStringLiteral("ZARController %1beta (build %2)")
                       .arg(ToQString(version.VersionText))
                       .arg(version.FileVersion[3]));

    Logging = std::make_unique<TLogging>(LogFileName(Files.LogFolder, Now()));
    Logging->BuildText = BuildText;
    Logging->OnLog = LogHandler();
    Logging->OnStopped = [this](const std::string& reason, const std::string& line) {
        ShowLoggingStopped(reason, line);
    };

    AddDebugLine(nullptr, "STARTUP", "Initialize message logging");
    AddDebugLine(nullptr, "STARTUP", BuildText);
    AddDebugLine(nullptr, "STARTUP", ToolchainText());
    AddDebugLine(nullptr, "STARTUP", "This program is still under development");
    Traffic->ShowMessagesPage();

    AddDebugLine(nullptr, "STARTUP", "Load INI file...");
    LoadSettings();
    RestoreWindowLayout();
    AddDebugLine(nullptr, "STARTUP", "INI file loaded");

    OpenHistory();
    LoadRepository();
    CreateUpdateCheck();
    Zarnet->AutoID = Toolbar.tbAutoID->isChecked();
    AddDebugLine(nullptr, "STARTUP", "Initialize message types");
    SendPanel->FillMessageTypes();
    Presenter->BuildNodeTree();
    LoadSavedNodes();
    ShowCounters();
}

void TfrmMain::LoadSettings() {
    QString error;
    const std::optional<TIniFile> ini = TIniFile::LoadFromFile(Files.IniFile, error);
    if (!ini)
        AddDebugLine(nullptr, "ERROR",
                     "Could not read " + ToBytes(Files.IniFile) + ": " + ToBytes(error) + "; using defaults");
    else if (!ini->Understood())
        AddDebugLine(nullptr, "ERROR",
                     "Could not understand " + ToBytes(Files.IniFile) +
                         ": it is no settings file (no [SECTION] line); using defaults");
    std::vector<std::string> problems;
    Settings = ReadSettings(ini.value_or(TIniFile()), &problems);
    for (const std::string& problem : problems)
        AddDebugLine(nullptr, "ERROR", "Setting " + problem);
    AddDebugLine(nullptr, "STARTUP", "INI version " + Settings.IniVersion);
    ApplySettings();
}

void TfrmMain::ApplySettings() {
    Toolbar.tbLogging->setChecked(Settings.Logging);
    Logging->SetLimits(qint64(Settings.LogMaxSize) * 1'000'000, Settings.LogFiles);
    const bool logging = Settings.Logging && Logging->StartLogging();
    Settings.LogParse = false;
    Zarnet->UTCTime = Settings.UTCTime;
    Zarnet->MetricSystem = Settings.MetricSystem;
    Zarnet->NetworkName = Settings.NetworkName;
    Traffic->SetDebugTabVisible(Settings.Debugging);
    Traffic->SetZarnetDebugTabVisible(Settings.LogParse);
    Toolbar.tbAutoFW->setChecked(Settings.AutoFW);
    Toolbar.tbAutoID->setChecked(Settings.AutoID);
    AddDebugLine(nullptr, "INFO", std::string("Logging=") + TrueFalse(Toolbar.tbLogging->isChecked()));
    AddDebugLine(nullptr, "INFO", std::string("AutoID=") + TrueFalse(Toolbar.tbAutoID->isChecked()));
    AddDebugLine(nullptr, "INFO", std::string("AutoFW=") + TrueFalse(Toolbar.tbAutoFW->isChecked()));
    if (logging)
        AddDebugLine(nullptr, "INFO", Logging->FileLine());
    Connection->SetSettings(GatewaySettings(Settings));
    ApplyRelayAllowList();
}

void TfrmMain::LoadRepository() {
    AddDebugLine(nullptr, "STARTUP", "Loading FW repository...");
    Repository->OnLog = LogHandler();
    Repository->Load(ToBytes(Files.FirmwareFolder));
    Toolbar.tbReloadRepository->setEnabled(Repository->Loaded);
    BuildFirmwareMenu();
}

void TfrmMain::LoadSavedNodes() {
    if (!Settings.SaveNodes || !QFile::exists(Files.NodeFile))
        return;
    const std::string error = NodeFile->LoadNodes(ToBytes(Files.NodeFile));
    if (!error.empty())
        AddDebugLine(nullptr, "ERROR",
                     "Could not load the nodes from " + ToBytes(Files.NodeFile) + ": " + error);
}

bool TfrmMain::FormCloseQuery() {
    if (!Settings.CloseConfirm || !AskBeforeClosing)
        return true;
    const bool confirmed =
        QMessageBox::question(this, windowTitle(), "Close ZARController?",
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
    // A termination signal while the question was open has answered it.
    return confirmed || !AskBeforeClosing;
}

// The session ends (a logout, a service stop, Ctrl+C): nobody is there to answer, so no question
// is asked, an open one is dismissed, and the close saves what it can.
void TfrmMain::CloseWithoutAsking() {
    AskBeforeClosing = false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
    // During a close already under way (its question was open) this does nothing; that close
    // goes on.
    close();
}

// Each save gives nothing when it succeeded, else the file's full path and the reason.
QString TfrmMain::SaveSettingsFile() {
    const QString path = QFileInfo(Files.IniFile).absoluteFilePath();
    QString error;
    // Keys and sections of others stay as they are: start from what the file holds now.
    std::optional<TIniFile> ini = TIniFile::LoadFromFile(path, error);
    if (ini) {
        Settings.Logging = Toolbar.tbLogging->isChecked();
        Settings.UTCTime = Zarnet->UTCTime;
        Settings.MetricSystem = Zarnet->MetricSystem;
        Settings.LogParse = Traffic->ZarnetDebugTabVisible();
        WriteSettings(Settings, BuildText, *ini);
        // Only a window the user has seen has a layout of his.
        if (isVisible())
            WriteWindowLayout(WindowLayout(), *ini);
        error = ini->SaveToFile(path);
    }
    return error.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(path, error);
}

// The node file's own message names the file.
QString TfrmMain::SaveNodeFile() {
    if (!Settings.SaveNodes)
        return {};
    return ToQString(NodeFile->SaveNodes(ToBytes(QFileInfo(Files.NodeFile).absoluteFilePath())));
}

void TfrmMain::FormClose() {
    // Each file is saved whatever happened to the other; a failure is shown, never swallowed, and
    // the user may save again (after freeing the disk, say) before the data is given up.
    std::vector<QString (TfrmMain::*)()> pending = {&TfrmMain::SaveSettingsFile, &TfrmMain::SaveNodeFile};
    while (!pending.empty()) {
        std::vector<QString (TfrmMain::*)()> failed;
        QStringList failures;
        for (const auto save : pending) {
            const QString failure = (this->*save)();
            if (failure.isEmpty())
                continue;
            AddDebugLine(nullptr, "ERROR", "Could not save " + ToBytes(failure));
            failures << failure;
            failed.push_back(save);
        }
        if (!failures.isEmpty() && (!AskBeforeClosing || !AskToSaveAgain(failures)))
            return;
        pending = std::move(failed);
    }
}

// True for "Retry"; "Close anyway" gives the unsaved files up. The box has no other way out.
bool TfrmMain::AskToSaveAgain(const QStringList& failures) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), "Could not save:\n" + failures.join('\n'),
                    QMessageBox::NoButton, this);
    box.setInformativeText(
        QStringLiteral("Retry to save again, or close anyway and lose what was not saved."));
    QPushButton* retry = box.addButton(QStringLiteral("Retry"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Close anyway"), QMessageBox::DestructiveRole);
    box.setDefaultButton(retry);
    box.exec();
    return box.clickedButton() == retry;
}

void TfrmMain::FormDestroy() {
    if (!Zarnet)
        return;
    // The core must not post into a record that is gone.
    Zarnet->OnEvent = nullptr;
    Zarnet->Event = nullptr;
    Event.reset();
    Repository.reset();
    SoftwareUpdate.reset();
    NodeFile.reset();
    Zarnet.reset();
    CloseHistory();
    // Stop while the writer is still reachable, so its STOP line reaches the file.
    if (Logging && Logging->Active)
        Logging->StopLogging();
    Logging.reset();
    if (Connection) {
        // Nothing is left to show a disconnect at this point.
        Connection->disconnect(this);
        Connection->Close();
    }
}

void TfrmMain::tbAutoIDClick() {
    Settings.AutoID = Toolbar.tbAutoID->isChecked();
    Zarnet->AutoID = Settings.AutoID;
    AddDebugLine(nullptr, "USER", std::string("AutoID=") + TrueFalse(Settings.AutoID));
}

void TfrmMain::tbAutoFWClick() {
    Settings.AutoFW = Toolbar.tbAutoFW->isChecked();
    AddDebugLine(nullptr, "USER", std::string("AutoFW=") + TrueFalse(Settings.AutoFW));
}

void TfrmMain::tbRXonlyClick() {
    Zarnet->RXOnly = Toolbar.tbRXonly->isChecked();
    AddDebugLine(nullptr, "USER", std::string("RX mode=") + TrueFalse(Zarnet->RXOnly));
}

void TfrmMain::tbLoggingClick() {
    const bool down = Toolbar.tbLogging->isChecked();
    AddDebugLine(nullptr, "USER", std::string("Debug=") + TrueFalse(down));
    if (!down) {
        Logging->StopLogging();
        return;
    }
    ShowLoggingStopped({}, {});
    if (Logging->StartLogging())
        AddDebugLine(nullptr, "INFO", Logging->FileLine());
    else
        QMessageBox::warning(this, windowTitle(), "Error logging / check log file.");
}

// The status bar keeps telling it, whether or not the debug list is shown, until logging is
// switched on again.
void TfrmMain::ShowLoggingStopped(const std::string& reason, const std::string& line) {
    Status.sbPanel2->setText(reason.empty() ? QString()
                                            : QStringLiteral("Log stopped: ") + ToQString(reason));
    Status.sbPanel2->setToolTip(ToQString(line));
}
