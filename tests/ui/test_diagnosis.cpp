/*
 * Feeds hex reports to the diagnosis window as a user would, by filling its edit field and
 * clicking its button, and checks the decoded lines in the memo. The window lives as long as one
 * test, so blocks pile up in the memo across calls of Parse within it. Text that cannot be decoded
 * leads to a modal message box, which the test must arrange to answer before it clicks.
 */
#include "ui/ufrmDiagnosis.h"
#include "uModalAnswer.h"
#include "uQtPrinters.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class DiagnosisWindow : public ::testing::Test {
protected:
    // Returns the whole memo, not just the newest block.
    QStringList Parse(const QString& report) {
        Form.LabeledEdit1->setText(report);
        Form.btParse->click();
        return Form.Memo1->toPlainText().split(QLatin1Char('\n'));
    }

    TfrmDiagnosis Form;
};

TEST_F(DiagnosisWindow, HasItsControls) {
    EXPECT_EQ(Form.windowTitle(), "frmDiagnosis");
    EXPECT_EQ(Form.btParse->text(), "Parse");
    EXPECT_TRUE(Form.Memo1->toPlainText().isEmpty());
}

TEST_F(DiagnosisWindow, EmptyReportShowsEveryByteUnknown) {
    // Missing bytes count as 0xFF, and the numbers follow from that, such as a prescaler of 255.
    // Trailing spaces are part of the text.
    const QStringList expected = {
        "******",
        "New string=, Len=0 ",
        "Index=0xFF",
        "MCUSR=0xFF ()",
        "ClockCalibration=0xFF",
        "CompiledFrequency=25500000 Hz",
        "ClockPrescaler=255",
        "MeasuredFrequency=134215680 Hz",
        "MeasureVoltage=17 mV",
        "LowFuse=0xFF (RES. LowP XOSC )",
        "ExtendedFuse=0xFF (BOD dis.)",
        "HighFuse=0xFF (512B )",
        "LockFuse=0xFF (APP: no restriction,BL: no restriction,MEM: no restriction)",
        "ID=0xFFFFFF",
        "Signature=0xFF",
    };
    EXPECT_EQ(Parse(QString()), expected);
}

TEST_F(DiagnosisWindow, EachParseAppendsABlock) {
    Parse("00");
    const QStringList lines = Parse("01");
    // Two blocks of 15 lines with no blank line between them, so line n of the second is at 15 +
    // n.
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines[15], "******");
    EXPECT_EQ(lines[2], "Index=0x00");
    EXPECT_EQ(lines[17], "Index=0x01");
}

TEST_F(DiagnosisWindow, TextThatIsNotHexShowsAnErrorAndLeavesTheMemo) {
    Parse("00");
    const QString before = Form.Memo1->toPlainText();

    QString shown;
    // Set up before the click, because the modal box blocks inside it until accepted.
    AnswerNextModal<QMessageBox>([&shown](QMessageBox& box) {
        shown = box.text();
        box.accept();
    });
    Form.LabeledEdit1->setText("0G12");
    Form.btParse->click();

    EXPECT_EQ(shown, "Error converting payload");
    EXPECT_EQ(Form.Memo1->toPlainText(), before);
}

} // namespace
