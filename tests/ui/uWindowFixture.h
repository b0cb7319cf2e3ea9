#pragma once

#include "app/uDateText.h"
#include "app/uLogging.h"
#include "core/uZarnetCore.h"
#include "ui/uMain.h"
#include "ui/uStringGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// 2026-03-04 05:06:07 as a day count.
constexpr TDateTime FixedNow = 46085.0 + (5 * 3600 + 6 * 60 + 7) / 86400.0;

// A main window over files in a fresh folder, with the clock fixed.
class WindowTest : public testing::Test {
protected:
    void SetUp() override { FixClock(TFixedTime{FixedNow, FixedNow}); }
    void TearDown() override {
        Window.reset();
        FixClock(std::nullopt);
    }

    TProgramFiles Files() const { return TProgramFiles::InOneFolder(Dir.path()); }

    void WriteIni(const char* text) const {
        QFile file(Files().IniFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QByteArray ReadFile(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The debug tab shows every debug line; nodes stay out of the folder unless a test wants them.
    TfrmMain& Open(const char* ini = "[STATUS]\nDEBUGGING=1\nSAVENODES=0\n") {
        WriteIni(ini);
        Window = std::make_unique<TfrmMain>(Files());
        return *Window;
    }

    void Receive(const std::string& line) { Window->Zarnet->AppendReceived(line + "\n"); }

    // Every debug-grid row as "category text".
    std::vector<std::string> DebugLines() const {
        std::vector<std::string> lines;
        const TGridModel* model = Window->sgZARControllerDebug->Model();
        for (int row = 0; row < model->RowCount(); ++row)
            lines.push_back((model->Cell(row, 1) + " " + model->Cell(row, 2)).toStdString());
        return lines;
    }

    static std::vector<std::string> Row(const TGridModel* model, int row) {
        std::vector<std::string> cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells.push_back(model->Cell(row, column).toStdString());
        return cells;
    }

    // Runs the event loop until the condition holds, for at most five seconds.
    static bool WaitFor(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(5000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }

    // Answers the next modal box with the given button and remembers its text.
    void AnswerNextMessageBox(QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [this, button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                BoxTexts.push_back(box->text().toStdString());
                if (QAbstractButton* answer = box->button(button))
                    answer->click();
                else
                    box->reject();
            }
        });
    }

    QTemporaryDir Dir;
    std::unique_ptr<TfrmMain> Window;
    std::vector<std::string> BoxTexts;
};
