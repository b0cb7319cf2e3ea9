#include "ui/ufrmAbout.h"

#include "services/uAppPaths.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QString AboutText() {
    return QStringLiteral("ZARController \n"
                          "Written by the ZARController developers\n"
                          "Contact: zarcontroller@zarnet.example.org\n"
                          "\n"
                          "0.9.0.1:\n"
                          "- Gateway over a serial port or TCP, and relay mode for a second controller\n"
                          "- A serial device that goes away closes the port and says why\n"
                          "- The update check runs in the background\n"
                          "\n"
                          "0.9.0.0:\n"
                          "- Node registry, traffic grids and the node tree\n"
                          "- Firmware updates over the air from the local repository\n"
                          "- Node file, settings file and a log file per run\n");
}

QString ProgramFilesText(const TProgramFiles& files) {
    const QString where = files.Layout == TFileLayout::Installed
                              ? QStringLiteral("installed: per user")
                              : QStringLiteral("portable: beside the program");
    return QStringLiteral("Files (%1)\n"
                          "Settings: %2\n"
                          "Log files: %3\n"
                          "Firmware: %4\n"
                          "Nodes: %5")
        .arg(where, files.IniFile, files.LogFolder, files.FirmwareFolder, files.NodeFile);
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    memAbout = new QPlainTextEdit(AboutText(), this);
    memAbout->setObjectName(QStringLiteral("memAbout"));
    memAbout->setReadOnly(true);
    memAbout->setMinimumSize(278, 422);
    lbFiles = new QLabel(this);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    lbFiles->setTextFormat(Qt::PlainText);
    lbFiles->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbFiles->setContentsMargins(6, 4, 6, 6);
    lbFiles->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // As wide as the longest path, so each stands on one line.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(memAbout);
    layout->addWidget(lbFiles);
}

void TfrmAbout::ShowProgramFiles(const TProgramFiles& files) {
    lbFiles->setText(ProgramFilesText(files));
    lbFiles->show();
}
