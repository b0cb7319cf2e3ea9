#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class QSpinBox;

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
    QSpinBox* edID;
    QPushButton* btOk;

protected:
    void showEvent(QShowEvent* event) override;
};
