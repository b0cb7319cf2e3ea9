#pragma once

#include <QDialog>
#include <QSpinBox>
#include <cstdint>

class QLabel;
class QPushButton;

// Whatever is typed stays as typed, so that Ok sees it: a number is pulled into the range by
// Ok, anything else keeps the dialog open. The arrows stay inside the range.
class TIDSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // Shown as given, even outside the range.
    void ShowNumber(int number);

protected:
    QValidator::State validate(QString& text, int& position) const override;
    // QSpinBox would take the minimum for a number beyond the range.
    int valueFromText(const QString& text) const override;
};

// Asks for one node, sensor or parent ID. The caller sets the caption, Value and the range,
// shows it modally and reads Accepted and Value.
class TfrmID : public QDialog {
    Q_OBJECT
public:
    explicit TfrmID(QWidget* parent = nullptr);

    void FormShow();
    void btOkClick();

    int32_t Value = 0;
    int32_t MinID = 1;
    int32_t MaxID = 254;
    bool Accepted = false;

    QLabel* Label1;
    TIDSpinBox* edID;
    QPushButton* btOk;

protected:
    void showEvent(QShowEvent* event) override;
};
