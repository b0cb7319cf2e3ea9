#include "app/uCommandLine.h"
#include "ui/uMain.h"
#include "ui/uSettings.h"
#include "ui/ufrmAbout.h"
#include "ui/ufrmDiagnosis.h"
#include "ui/ufrmID.h"
#include "ui/ufrmInfo.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int ExitBadOptions = 2;

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    // Help and version need no display.
    if (AsksForHelpOrVersion(Arguments(argc, argv))) {
        const auto options = ParseProgramOptions(Arguments(argc, argv));
        const bool help = options.Action == TProgramOptions::TAction::Help;
        std::printf("%s\n", (help ? ProgramHelpText() : ProgramVersionText()).toLocal8Bit().constData());
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARController"));
    // What the toolkit took for itself is gone from argv by now.
    const TProgramOptions options = ParseProgramOptions(Arguments(argc, argv));
    if (options.Action == TProgramOptions::TAction::Error) {
        std::fprintf(stderr, "ZARController: %s\nTry 'ZARController --help'.\n",
                     options.Text.toLocal8Bit().constData());
        return ExitBadOptions;
    }
    TProgramFiles files = TProgramFiles::Default();
    if (!options.IniFile.isEmpty())
        files.IniFile = QFileInfo(options.IniFile).absoluteFilePath();

    // The main window first: its start-up uses none of the others.
    TfrmMain frmMain(files);
    TfrmSettings frmSettings(&frmMain);
    TfrmInfo frmInfo(&frmMain);
    TfrmAbout frmAbout(&frmMain);
    TfrmID frmID(&frmMain);
    TfrmDiagnosis frmDiagnosis(&frmMain);

    frmMain.SetCompanions({&frmSettings, &frmAbout, &frmID, &frmDiagnosis, &frmInfo});

    frmMain.show();
    if (options.Connect)
        QTimer::singleShot(0, frmMain.findChild<QAction*>(QStringLiteral("tbConnect")), &QAction::trigger);
    return QApplication::exec();
}
