#include "ui/ufrmID.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <algorithm>

namespace {

// Whatever is typed stays as typed, so that Ok sees it: a number is pulled into the range by
// Ok, anything else keeps the dialog open. The arrows stay inside the range.
class TIDSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& text, int&) const override {
        static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,9}$"));
        return number.match(text).hasMatch() ? QValidator::Acceptable : QValidator::Intermediate;
    }
    // QSpinBox would take the minimum for a number beyond the range.
    int valueFromText(const QString& text) const override {
        return std::clamp(text.toInt(), minimum(), maximum());
    }
};

} // namespace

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
    edID->setRange(MinID, MaxID);
    edID->setValue(Value);
    edID->selectAll();
    edID->setFocus();
}

void TfrmID::btOkClick() {
    bool number = false;
    const int typed = edID->cleanText().toInt(&number);
    if (!number)
        return;
    Value = std::clamp(typed, MinID, MaxID);
    Accepted = true;
    accept();
}
