/*
 * Builds the About window: a read-only text with the version and its changes, and below it a label
 * for the files of this run. The two text functions only compose strings and need no window. The
 * label starts hidden and appears once ShowProgramFiles has filled it, so the dialog also works
 * without that call.
 */
#include "ui/ufrmAbout.h"

#include "core/uCommandLineText.h"
#include "services/uAppPaths.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// The newest history entry is the version built: a new version brings its line of changes.
QString AboutText() {
    const QString version = QString::fromStdString(VersionNumberText());
    // The marker %1 stands in the text twice, and a single arg call fills both, so the heading and
    // the newest entry show the same version.
    return QStringLiteral(
               "ZARController %1\n"
               "Written by the ZARController developers\n"
               "Contact: zarcontroller@zarnet.example.org\n"
               "\n"
               "%1:\n"
               "- The gateway also behind an MQTT broker; every link reconnected when it goes away\n"
               "- History of the traffic in an SQLite file, charts of a sensor's readings, CSV export\n"
               "- A search above the Messages grid; a node's earlier traffic in Filter Node\n"
               "- The relay serves only the addresses it is allowed\n"
               "- An installed copy keeps each user's files in the user's own folders\n"
               "- The window keeps its size, place and columns\n"
               "\n"
               "0.9.0.0:\n"
               "- Gateway over a serial port or TCP, and relay mode for a second controller\n"
               "- Node registry, traffic grids and the node tree\n"
               "- Firmware updates over the air from the local repository\n"
               "- Node file, settings file and a log file per run\n")
        .arg(version);
}

QString ProgramFilesText(const TProgramFiles& files, const QString& historyFile) {
    const QString copy = files.Layout == TFileLayout::Installed
                             ? QStringLiteral("installed copy")
                             : QStringLiteral("a copy that is not installed");
    // All values go into one arg call, which replaces the markers in a single pass. A path that
    // itself contains something like %2 thus stays as it is; chained calls would fill it in.
    return QStringLiteral("Files (%1)\n"
                          "Settings: %2\n"
                          "Log files: %3\n"
                          "Firmware: %4\n"
                          "Nodes: %5\n"
                          "History: %6")
        .arg(copy, files.IniFile, files.LogFolder, files.FirmwareFolder, files.NodeFile,
             historyFile.isEmpty() ? QStringLiteral("off") : historyFile);
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    memAbout = new QPlainTextEdit(AboutText(), this);
    memAbout->setObjectName(QStringLiteral("memAbout"));
    memAbout->setReadOnly(true);
    memAbout->setMinimumSize(278, 422);
    // The dialog is parent to both widgets and deletes them, so the public pointers are valid only
    // as long as it lives.
    lbFiles = new QLabel(this);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    // Paths are shown literally; with automatic detection, one that looks like markup could be
    // rendered as rich text.
    lbFiles->setTextFormat(Qt::PlainText);
    lbFiles->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbFiles->setContentsMargins(6, 4, 6, 6);
    // A hidden widget takes no room in the layout, so no empty strip shows below the text.
    lbFiles->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // As wide as the longest path, so each stands on one line.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(memAbout);
    layout->addWidget(lbFiles);
}

void TfrmAbout::ShowProgramFiles(const TProgramFiles& files, const QString& historyFile) {
    // With the fixed size constraint the dialog follows the label's new size hint, so it needs no
    // resize here.
    lbFiles->setText(ProgramFilesText(files, historyFile));
    lbFiles->show();
}
