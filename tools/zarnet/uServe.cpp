/*
 * Runs the controller as a headless service that lives as long as the Qt event loop. ServeCommand
 * parses the options and hands over to Serve, which builds the application object, has TService
 * start the controller and then stays in the event loop until a signal or an unusable link setting
 * ends it. The controller reports through Qt signals: log lines go to TConsoleLog, status texts to
 * systemd. Stop and Controller() need a Start that returned true, as there is no controller
 * before.
 */
#include "uServe.h"

#include "controller/uController.h"
#include "core/uCommandLineText.h"
#include "core/uZarnetCore.h"
#include "model/uTextFormat.h"
#include "services/uIniFile.h"
#include "services/uQtText.h"
#include "services/uTerminationSignals.h"
#include "uOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <ostream>
#include <systemd/sd-daemon.h>

namespace {

struct TServeArguments {
    std::string IniFile;
    bool Relay = false;
    bool Help = false;
};

// The handlers write into the caller's struct by reference, so it has to outlive the returned
// options.
std::vector<TToolOption> Options(TServeArguments& a) {
    return {
        {"--ini", "FILE", [&a](const std::string& v) { return ReadFileArgument(v, a.IniFile); }},
        FlagOption("--relay", a.Relay),
        FlagOption("--help", a.Help),
    };
}

void PrintUsage(std::ostream& out, const std::vector<TToolOption>& options) {
    out << "usage: zarnet serve [options]\n"
           "Runs the controller without a window: the gateway link of the settings file, opened again\n"
           "when it is lost; Auto ID, Auto FW and firmware updates, the answers to the nodes, the\n"
           "history, node health, the home-automation bridge and the node file. Log lines go to\n"
           "standard output as CATEGORY text.\n"
           "SIGTERM and SIGINT save and end it, SIGHUP opens the log file again.\n\noptions:\n"
        << OptionList(options);
}

// Why the settings file cannot run a service, or "". A service without its file would only keep
// failing to open a link of the defaults; one the link owner cannot use ends it as it connects.
std::string SettingsProblem(const QString& iniFile) {
    // Made absolute so that the message shows where a relative name was looked for: x.ini, started
    // in /srv, is reported as /srv/x.ini.
    const std::string path = ToBytes(QFileInfo(iniFile).absoluteFilePath());
    if (!QFileInfo::exists(iniFile))
        return "Could not read the settings file " + path + ": no such file";
    QString error;
    const std::optional<TIniFile> ini = TIniFile::LoadFromFile(iniFile, error);
    if (!ini)
        return "Could not read the settings file " + path + ": " + ToBytes(error);
    if (!ini->Understood())
        return "Could not understand the settings file " + path +
               ": it is no settings file (no [SECTION] line)";
    return {};
}

// These names must match the credential names in the systemd unit, or the password is not found.
QString CredentialName(TSecret secret) {
    switch (secret) {
    case TSecret::MQTTPassword:
        return QStringLiteral("mqtt-password");
    case TSecret::HistoryPassword:
        return QStringLiteral("history-password");
    case TSecret::BridgePassword:
        break;
    }
    return QStringLiteral("bridge-password");
}

// Passwords are never in the settings file: systemd hands them over as credentials
// (LoadCredential=mqtt-password:FILE, history-password:FILE, bridge-password:FILE), readable by
// the service alone.
TController::TPasswordSource CredentialPassword(TController& controller) {
    return [&controller](TSecret secret, const QString&, std::function<void(std::string)> ready) {
        const QString name = CredentialName(secret);
        const QString folder = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
        QFile file(QDir(folder).filePath(name));
        // The folder is tested first: with an empty one, QDir would mean the working directory,
        // and a file of that name lying there would be taken for the password.
        if (folder.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            controller.Log("INFO", "No credential " + ToBytes(name) + ": logging in without a password");
            // The callback runs on this path too, so the login goes on instead of waiting for an
            // answer.
            ready({});
            return;
        }
        QByteArray password = file.readAll();
        // Takes off one line end, as editors and echo leave it: "abc\r\n" and "abc\n" both give
        // "abc", while "abc\n\n" keeps its first newline. Other white space counts as part of the
        // password.
        if (password.endsWith('\n'))
            password.chop(password.endsWith("\r\n") ? 2 : 1);
        ready(password.toStdString());
    };
}

// As the "GW mode" button starts it: once the link is open. It then listens across reconnections.
void StartRelayOnceOpen(TController& controller) {
    QObject::connect(&controller, &TController::LinkStateChanged, &controller,
                     [&controller, started = false](TLinkState state) mutable {
                         // The flag is touched only when the state is Open, so Open, lost, Open
                         // calls StartRelay once, at the first Open.
                         if (state == TLinkState::Open && !std::exchange(started, true))
                             controller.StartRelay();
                     });
}

int Serve(const TServeArguments& arguments, std::ostream& out) {
    // QCoreApplication keeps references to argc and argv, which therefore have to stay valid as
    // long as it exists.
    static int argc = 1;
    static char name[] = "zarnet";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    TTerminationSignals termination;
    TService service(ChooseServiceFiles(ToQString(arguments.IniFile)), out);
    if (!service.Start(arguments.Relay))
        return 1;
    QObject::connect(&termination, &TTerminationSignals::Received, &service.Controller(),
                     [&service](int number) {
                         if (number == SIGHUP)
                             service.Controller().ReopenLogFile();
                         else
                             QCoreApplication::quit();
                     });
    const int status = QCoreApplication::exec();
    // Stop runs after the loop has ended, and the worse status wins: a quit (0) with a failed save
    // (1) gives 1, and so does an exit(1) with a good save.
    return std::max(status, service.Stop());
}

} // namespace

void TConsoleLog::Line(const std::string& category, const std::string& text) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second. UTF-8 text beyond ASCII thus goes through VisibleBytes as
    // well.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    // Both branches are lvalues, so plain text is not copied; the converted text lives in the
    // member, which keeps the reference valid.
    const std::string& shown = plain ? text : (Visible = VisibleBytes(text));
    Out.write(category.data(), static_cast<std::streamsize>(category.size()));
    Out.put(' ');
    Out.write(shown.data(), static_cast<std::streamsize>(shown.size()));
    Out.put('\n');
    Out.flush();
}

TService::TService(TProgramFiles files, std::ostream& out) : Files(std::move(files)), Console(out) {}

// Defined here because the header only declares TController, and unique_ptr needs the full type to
// delete it. Network is the last member and so goes first, while the Console its log handler
// writes to still exists.
TService::~TService() = default;

bool TService::Start(bool relay) {
    if (const std::string problem = SettingsProblem(Files.IniFile); !problem.empty()) {
        Console.Line("ERROR", problem);
        return false;
    }
    // Folder problems are logged but do not stop the start, unlike a settings problem.
    for (const QString& problem : PrepareFolders(Files))
        Console.Line("ERROR", ToBytes(problem));
    Network = std::make_unique<TController>(Files);
    TController& controller = *Network;
    QObject::connect(&controller, &TController::LogLine,
                     [this](TLogSource, const std::string& category, const std::string& text) {
                         Console.Line(category, text);
                     });
    // `systemctl status` tells the link's state, and the bridge's while it is on.
    const auto notifyStatus = [&controller] {
        QString status = controller.LinkStatusText();
        if (const QString bridge = controller.BridgeStatusText(); !bridge.isEmpty())
            status += QStringLiteral("; ") + bridge;
        // sd_notify does nothing when systemd gave no notify socket, so the same code runs from a
        // console.
        sd_notify(0, ("STATUS=" + ToBytes(status)).c_str());
    };
    QObject::connect(&controller, &TController::LinkStatusChanged, notifyStatus);
    QObject::connect(&controller, &TController::BridgeStatusChanged, notifyStatus);
    controller.SetPasswordSource(CredentialPassword(controller));
    controller.Open();
    controller.Core().AddDefaultNodes();
    controller.LoadSavedNodes();
    controller.SaveNodeFileAfterChanges({});
    if (relay)
        StartRelayOnceOpen(controller);
    // Settings the link owner cannot use end the service, even as it connects.
    QObject::connect(
        &controller, &TController::CannotConnect, &controller, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    // Comes after all the connections, so that no signal of it is missed. A CannotConnect raised
    // inside this call waits in the queue until exec() runs; calling exit() directly before that
    // would have no effect.
    controller.Connect();
    // Means that the service is up, not that the link is open; the STATUS text tells the latter.
    sd_notify(0, "READY=1");
    return true;
}

int TService::Stop() {
    sd_notify(0, "STOPPING=1");
    // A node file that could not be saved is no clean end.
    return Network->Close().isEmpty() ? 0 : 1;
}

int ServeCommand(const std::vector<std::string>& args, std::istream&, std::ostream& out, std::ostream& err) {
    TServeArguments arguments;
    const std::vector<TToolOption> options = Options(arguments);
    std::vector<std::string> positional;
    std::string error = ParseOptions(args, options, positional);
    // Errors are settled before --help is looked at, so "--help extra" ends with 2 and prints no
    // usage.
    if (error.empty() && !positional.empty())
        error = UnexpectedArgumentText(positional.front());
    if (!error.empty()) {
        err << CommandLineErrorText("zarnet serve", error);
        return 2;
    }
    if (arguments.Help) {
        PrintUsage(out, options);
        return 0;
    }
    return Serve(arguments, out);
}
