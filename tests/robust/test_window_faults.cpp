#include "uWindowFixture.h"

#include <QCloseEvent>
#include <QLabel>
#include <algorithm>

namespace {

class WindowFaults : public WindowTest {
protected:
    bool CloseWindow() {
        QCloseEvent close;
        QApplication::sendEvent(Window.get(), &close);
        return close.isAccepted();
    }

    size_t CountLines(const std::string& start) const {
        const std::vector<std::string> lines = DebugLines();
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
    }
};

// A folder nobody may write in, not even root: the process's own entry of /proc.
TEST_F(WindowFaults, ReadOnlyProgramFolderIsReportedAndNothingCrashes) {
    const QString folder = QStringLiteral("/proc/self");
    Window = std::make_unique<TfrmMain>(TProgramFiles::InOneFolder(folder));
    // No settings file can say so here: show the debug lines the way DEBUGGING=1 would.
    SetTabVisible("tsDebug", true);

    AnswerNextMessageBox(QMessageBox::Ok);
    Item("tbLogging")->trigger();
    EXPECT_EQ(BoxTexts, (std::vector<std::string>{"Error logging / check log file."}));
    EXPECT_EQ(CountLines("ERROR Logging: "), 1u);

    Receive("0;0;3;0;14;Gateway startup complete.");
    EXPECT_EQ(Window->Parts().Controller.Core().RxCount, 1);

    AnswerNextMessageBox(QMessageBox::Ok);
    EXPECT_TRUE(CloseWindow());
    ASSERT_EQ(BoxTexts.size(), 2u);
    EXPECT_NE(BoxTexts[1].find("ZARController.ini"), std::string::npos) << BoxTexts[1];
    EXPECT_NE(BoxTexts[1].find("Zarnet.xml"), std::string::npos) << BoxTexts[1];
    EXPECT_EQ(CountLines("ERROR Could not save /proc/self/"), 2u);
    Window.reset();
}

// Found by fuzzing the window: only telegram events refreshed the counters, so a gateway that sent
// nothing but garbage showed E:0 however many lines it had rejected.
TEST_F(WindowFaults, RejectedLinesShowInTheStatusLineAtOnce) {
    Open();
    Receive("x;y;1;0;0;p");
    EXPECT_EQ(Find<QLabel>("sbPanel1")->text().toStdString(), "R:1 | S:0 | E:1 | P:0");
    Window->Parts().Controller.Core().AppendReceived(std::string(TZarnet::MaxPendingBytes + 1, 'x'));
    QCoreApplication::processEvents();
    EXPECT_EQ(Find<QLabel>("sbPanel1")->text().toStdString(), "R:1 | S:0 | E:2 | P:0");
}

} // namespace
