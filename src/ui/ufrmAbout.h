#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
struct TProgramFiles;

QString AboutText();
// The files and folders of this run, one per line, as the About window lists them; an empty
// history file is a history that is off.
QString ProgramFilesText(const TProgramFiles& files, const QString& historyFile);

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    // Lists the files below the text, so a user finds settings, logs and firmware.
    void ShowProgramFiles(const TProgramFiles& files, const QString& historyFile);

    QPlainTextEdit* memAbout;
    QLabel* lbFiles;
};
