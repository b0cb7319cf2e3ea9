#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Decodes a bootloader hardware report pasted as hexadecimal text.
class TfrmDiagnosis : public QWidget {
    Q_OBJECT

public:
    explicit TfrmDiagnosis(QWidget* parent = nullptr);

    QLineEdit* LabeledEdit1 = nullptr;
    QPushButton* btParse = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

private:
    void btParseClick();
};
