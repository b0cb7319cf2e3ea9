/*
 * Shows a fixed text with the program's name, contact and version notes in a small dialog of fixed
 * size. The constructor puts the text in a read-only editor, which allows selecting and copying
 * but no changes.
 */
#include "ui/ufrmAbout.h"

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

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(278, 422);
    // Being a child of the dialog, the editor is deleted with it.
    memAbout = new QPlainTextEdit(AboutText(), this);
    memAbout->setObjectName(QStringLiteral("memAbout"));
    memAbout->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    // Without margins the editor covers the whole dialog.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memAbout);
}
