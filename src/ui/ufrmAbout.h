/*
 * Declares the about dialog and the function supplying its text.
 */
#pragma once

#include <QDialog>

class QPlainTextEdit;

QString AboutText();

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QPlainTextEdit* memAbout;
};
