/*
 * Lets the user enter one ID and hands back a value inside the caller's range. FormShow runs at
 * each show and resets the result, and btOkClick sets it.
 */
#include "ui/ufrmID.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

// Never answers Invalid, so no keystroke is refused. Nine digits at most keep an accepted number
// within int.
QValidator::State TIDSpinBox::validate(QString& text, int&) const {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    return number.match(text).hasMatch() ? QValidator::Acceptable : QValidator::Intermediate;
}

int TIDSpinBox::valueFromText(const QString& text) const {
    return std::clamp(text.toInt(), minimum(), maximum());
}

void TIDSpinBox::ShowNumber(int number) {
    lineEdit()->setText(QString::number(number));
}

TfrmID::TfrmID(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("New ID"));
    setFixedSize(192, 82);
    Label1 = new QLabel(QStringLiteral("ID"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(32, 28);
    edID = new TIDSpinBox(this);
    edID->setObjectName(QStringLiteral("edID"));
    edID->setGeometry(48, 24, 74, edID->sizeHint().height());
    Label1->setBuddy(edID);
    btOk = new QPushButton(QStringLiteral("Ok"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setGeometry(128, 24, 43, 25);
    // Enter means nothing here, and a click must not make the field tidy away what was typed.
    btOk->setAutoDefault(false);
    btOk->setFocusPolicy(Qt::TabFocus);
    connect(btOk, &QPushButton::clicked, this, &TfrmID::btOkClick);
}

void TfrmID::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TfrmID::FormShow() {
    Accepted = false;
    // The range comes before the value because setValue clamps to it; ShowNumber then puts the
    // unclamped number in the field.
    edID->setRange(MinID, MaxID);
    edID->setValue(Value);
    edID->ShowNumber(Value);
    edID->selectAll();
    edID->setFocus();
}

void TfrmID::btOkClick() {
    bool number = false;
    const int typed = edID->cleanText().toInt(&number);
    // Empty or non-numeric text leaves the dialog open with Accepted still false.
    if (!number)
        return;
    // With a range of 1 to 254, typing 300 gives 254.
    Value = std::clamp(typed, MinID, MaxID);
    Accepted = true;
    accept();
}
