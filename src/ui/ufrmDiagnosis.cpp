/*
 * Builds a small window with an input line, a button and a text area, and turns the typed text
 * into report lines. A click hands the text to HardwareReportLines, and its result either raises a
 * warning box or goes into the text area.
 */
#include "ui/ufrmDiagnosis.h"

#include "diagnostics/uHardwareInfo.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

TfrmDiagnosis::TfrmDiagnosis(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmDiagnosis"));
    setWindowTitle(QStringLiteral("frmDiagnosis"));
    resize(560, 420);

    auto* label = new QLabel(QStringLiteral("BL HWInfo"), this);
    LabeledEdit1 = new QLineEdit(this);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    label->setBuddy(LabeledEdit1);
    btParse = new QPushButton(QStringLiteral("Parse"), this);
    btParse->setObjectName(QStringLiteral("btParse"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(LabeledEdit1, 1, 0);
    layout->addWidget(btParse, 1, 1);
    layout->addWidget(Memo1, 2, 0, 1, 2);
    layout->setRowStretch(2, 1);

    connect(btParse, &QPushButton::clicked, this, &TfrmDiagnosis::btParseClick);
}

void TfrmDiagnosis::btParseClick() {
    const auto lines = HardwareReportLines(LabeledEdit1->text().toStdString());
    // No result means the text could not be converted: the user is told, and Memo1 keeps what it
    // already showed.
    if (!lines) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Error converting payload"));
        return;
    }
    // Lines are appended, not replaced, so reports from earlier clicks stay above the new one.
    for (const std::string& line : *lines)
        Memo1->appendPlainText(QString::fromStdString(line));
}
