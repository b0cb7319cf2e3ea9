#include "ZarnetVersion.h"
#include "services/uAppPaths.h"
#include "services/uCommandLine.h"
#include "services/uTerminationSignals.h"
#include "ui/uMain.h"
#include "ui/uSettings.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmDiagnosis.h"
#include "ui/ufrmID.h"
#include "ui/ufrmInfo.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int ExitBadOptions = 2;

// The program name stays at index 0, where ParseProgramOptions expects to skip it.
QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    // Read before the toolkit starts: help, version and a bad option need no display.
    const TProgramOptions options = ParseProgramOptions(Arguments(argc, argv));
    switch (options.Action) {
    case TProgramOptions::TAction::Help:
        std::printf("%s\n", ProgramHelpText().toLocal8Bit().constData());
        return 0;
    case TProgramOptions::TAction::Version:
        std::printf("%s\n", ProgramVersionText().toLocal8Bit().constData());
        return 0;
    case TProgramOptions::TAction::Error:
        std::fputs(ProgramErrorText(options.Text).toLocal8Bit().constData(), stderr);
        return ExitBadOptions;
    case TProgramOptions::TAction::Run:
        break;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARController"));
    // The desktop finds the menu entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZARNET_DESKTOP_ID));
    TTerminationSignals termination;

    const TProgramFiles files = ChooseProgramFiles(options.IniFile);
    for (const QString& problem : PrepareFolders(files))
        std::fprintf(stderr, "ZARController: %s\n", problem.toLocal8Bit().constData());

    // The main window first: its start-up uses none of the others.
    TfrmMain frmMain(files);
    TfrmSettings frmSettings(&frmMain);
    TfrmInfo frmInfo(frmMain.Core(), &frmMain);
    TfrmAbout frmAbout(&frmMain);
    TfrmID frmID(&frmMain);
    TfrmDiagnosis frmDiagnosis(&frmMain);
    // The picture lies among the window's own, which the window makes reachable.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/ZARController.svg")));

    frmMain.SetCompanions({&frmSettings, &frmAbout, &frmID, &frmDiagnosis, &frmInfo});
    QObject::connect(&termination, &TTerminationSignals::Received, &frmMain, &TfrmMain::CloseWithoutAsking);

    frmMain.show();
    if (options.Connect)
        QTimer::singleShot(0, frmMain.findChild<QAction*>(QStringLiteral("tbConnect")), &QAction::trigger);
    return QApplication::exec();
}
