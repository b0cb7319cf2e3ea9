/*
 * Runs the main window through start, logging and close against real files, and checks the
 * settings, node and log files afterwards together with the debug lines, message boxes and status
 * bar. A test first prepares the files, then builds the window, which reads them, and at last
 * sends a close, which saves settings and nodes. Boxes block the call that opens them, so their
 * answers are queued beforehand. The clock is fixed, which makes the log file's name predictable.
 * Log lines reach the file in batches, so tests wait for them or destroy the window before
 * reading.
 */
#include "services/uIniFile.h"
#include "uClosedPort.h"
#include "uRunUntil.h"
#include "uSmallDisk.h"
#include "uWindowFixture.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

namespace {

// Adds to the window fixture a reader for the log file, a close whose outcome can be checked, and
// a way to answer save-error boxes while recording what they showed.
class StartupTest : public WindowTest {
protected:
    // Returns the log's lines without their time stamps, with tabs turned into blanks so that they
    // compare with the lines of the debug grid: "RX", a tab and "while on" become "RX while on".
    // The empty piece behind the last line break is dropped by the length check.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (const QByteArray& line : ReadFile(LogFileName(Dir.path(), FixedNow)).split('\n')) {
            // " [yyyy-mm-dd hh:nn:ss.zzz Info] " is 32 characters.
            if (line.size() > 32)
                lines.push_back(line.mid(32).replace('\t', ' ').replace('\r', "").toStdString());
        }
        return lines;
    }

    // The line that names the log file once logging has started.
    std::string LogFileLine() const {
        return "INFO Log file: " + LogFileName(Dir.path(), FixedNow).toStdString();
    }

    // Sends the close event directly, so the window's answer can be read from the event: it starts
    // out accepted, and a refusal clears that. The window object lives on, and a test can close it
    // a second time.
    bool CloseWindow() {
        QCloseEvent close;
        QApplication::sendEvent(Window.get(), &close);
        return close.isAccepted();
    }

    // What a save-error box showed: its text, its informative text and its buttons.
    struct TSaveBox {
        std::string Text;
        std::string Advice;
        std::vector<std::string> Buttons;
    };

    // Answers the save-error boxes as they come, one answer each: first what the user does
    // meanwhile, then the button's caption.
    void AnswerSaveBoxes(std::vector<std::pair<std::function<void()>, QString>> answers) {
        // An empty list ends the chain: each call handles one box and hands the remaining answers
        // to the next call.
        if (answers.empty())
            return;
        // Must be set up before the close that opens the box. The box runs its own event loop, in
        // which this timer fires. While no box is open yet, the same answers are queued again for
        // another 10 ms.
        QTimer::singleShot(10, [this, answers = std::move(answers)]() mutable {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) { // not open yet
                AnswerSaveBoxes(std::move(answers));
                return;
            }
            // The texts are copied now, since the box may be gone once its button is clicked.
            TSaveBox shown{box->text().toStdString(), box->informativeText().toStdString(), {}};
            QAbstractButton* answer = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                shown.Buttons.push_back(button->text().toStdString());
                if (button->text() == answers.front().second)
                    answer = button;
            }
            SaveBoxes.push_back(shown);
            // The user's action runs while the box is still open, so what it changes, such as
            // freeing disk space, is in place before the click starts another save.
            answers.front().first();
            answers.erase(answers.begin());
            // The next answer is queued before the click. Its timer cannot fire until this handler
            // has returned to the event loop, so it does not meet the present box ahead of its
            // click.
            AnswerSaveBoxes(std::move(answers));
            ASSERT_NE(answer, nullptr);
            answer->click();
        });
    }

    // The boxes in the order they came. The list grows over the whole test, so a test that closes
    // in a loop clears it for each round.
    std::vector<TSaveBox> SaveBoxes;
};

// The settings file of a first run, line by line, without its last three sections, which
// ExpectLastSections checks. The order counts, as the whole list is compared. Keys such as PORT,
// HOST and USER occur in several sections, and only their place below a section line tells them
// apart.
const std::vector<std::string> WrittenKeys = {"[GENERAL]",
                                              "VERSION=0.9.0 (build 1)",
                                              "NETWORKNAME=Zarnet",
                                              "[COMMUNICATION]",
                                              "COM=",
                                              "SPEED=4",
                                              "IP=192.168.0.5",
                                              "PORT=5003",
                                              "RELAYPORT=5003",
                                              "TCPACTIVE=0",
                                              "RELAYALLOW=127.0.0.0/8, ::1, 10.0.0.0/8, 172.16.0.0/12, "
                                              "192.168.0.0/16, 169.254.0.0/16, fc00::/7, fe80::/10",
                                              "RECONNECT=1",
                                              "ANSWERREQUESTS=1",
                                              "[STATUS]",
                                              "LOGGING=0",
                                              "DEBUGGING=0",
                                              "LOGPARSE=0",
                                              "AUTOFW=0",
                                              "AUTOID=0",
                                              "UTCTIME=0",
                                              "CLOSECONFIRM=0",
                                              "FILTERLOG=1",
                                              "SAVENODES=1",
                                              "METRICSYSTEM=1",
                                              "LOGMAXSIZE=100",
                                              "LOGFILES=5",
                                              "[HISTORY]",
                                              "ENABLED=1",
                                              "FILE=Zarnet-history.db",
                                              "RETENTIONDAYS=30",
                                              "DRIVER=sqlite",
                                              "HOST=",
                                              "PORT=5432",
                                              "DATABASE=zarnet",
                                              "USER=",
                                              "SSLMODE=prefer",
                                              "CAFILE="};

// Checks that the sections the program writes last hold their defaults, and drops them.
void ExpectLastSections(std::vector<std::string>& lines) {
    const std::vector<std::string> section = {"[MQTT]",
                                              "ACTIVE=0",
                                              "HOST=127.0.0.1",
                                              "PORT=1883",
                                              "SUBSCRIBE=zarnet-out",
                                              "PUBLISH=zarnet-in",
                                              "CLIENTID=",
                                              "USER=",
                                              "TLS=0",
                                              "CAFILE=",
                                              "[HEALTH]",
                                              "DEFAULTINTERVAL=900",
                                              "SILENTAFTER=2",
                                              "DEADAFTER=5",
                                              "[BRIDGE]",
                                              "ENABLED=0",
                                              "HOST=127.0.0.1",
                                              "PORT=1883",
                                              "CLIENTID=",
                                              "USER=",
                                              "TLS=0",
                                              "CAFILE=",
                                              "PREFIX=zarnet",
                                              "DISCOVERY=1",
                                              "DISCOVERYPREFIX=homeassistant",
                                              "COMMANDS=1"};
    // With fewer lines than the sections need, start would lie before the beginning of the list.
    // The assertion leaves only this function; the caller goes on with its lines unchanged.
    ASSERT_GE(lines.size(), section.size());
    const auto start = lines.end() - static_cast<ptrdiff_t>(section.size());
    EXPECT_EQ(std::vector<std::string>(start, lines.end()), section);
    // Dropped even if the comparison failed, so that the caller's own comparison reports only
    // differences in the sections before these.
    lines.erase(start, lines.end());
}

// Drops empty lines, the one behind the last line break included, so blank lines in a file do not
// count in the comparisons.
std::vector<std::string> Lines(const QByteArray& text) {
    std::vector<std::string> lines;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

} // namespace

// The window is built without writing a settings file first, so all the values come from the
// program's defaults.
TEST_F(StartupTest, FirstRunWritesEveryKeyInTheWritingOrderAndTheNodeFile) {
    Window = std::make_unique<TfrmMain>(Files());
    // "NA" stands in the settings when no file gave a version. It is not what gets saved: the
    // written file holds the program's own version.
    EXPECT_EQ(Window->Parts().Controller.Settings().IniVersion, "NA");
    EXPECT_TRUE(CloseWindow());
    std::vector<std::string> written = Lines(ReadFile(Files().IniFile));
    ExpectLastSections(written);
    EXPECT_EQ(written, WrittenKeys);
    // No message was received, so nodes 0 and 255 exist from the start alone.
    const QByteArray nodes = ReadFile(Files().NodeFile);
    EXPECT_TRUE(nodes.contains("<ID>0</ID>") && nodes.contains("<ID>255</ID>")) << nodes.toStdString();
}

TEST_F(StartupTest, StartLinesReachTheGridAndTheLogFileInOrder) {
    // The old version 0.1 in the file makes it visible which version a line reports: the one read
    // from the settings or the program's own.
    TfrmMain& w = Open("[GENERAL]\nVERSION=0.1\n[STATUS]\nLOGGING=1\nDEBUGGING=1\nAUTOID=1\n");
    EXPECT_TRUE(Item("tbLogging")->isChecked());
    EXPECT_TRUE(w.Parts().Controller.Core().AutoID);
    // The first eight lines of the log file must match exactly; those after them are only
    // searched, as their number is not fixed here.
    const std::vector<std::string> expectedStart = {
        "INFO *** Logging START ***", "VERSION 0.9.0 (build 1)",
        "INFO Logging=TRUE",          "INFO AutoID=TRUE",
        "INFO AutoFW=FALSE",          LogFileLine(),
        "STARTUP INI file loaded",    "STARTUP Loading FW repository..."};
    // The file gets its lines in batches: wait for the last of the start.
    std::vector<std::string> log;
    // Each try reads the file anew into log, so the checks below work on the text that met the
    // condition. After 5000 ms the wait gives up.
    ASSERT_TRUE(RunUntil(
        [&] {
            log = LogLines();
            return !log.empty() && log.back() == "NODE New node discovered, node id=255";
        },
        5000));
    ASSERT_GE(log.size(), expectedStart.size());
    EXPECT_EQ(
        std::vector<std::string>(log.begin(), log.begin() + static_cast<ptrdiff_t>(expectedStart.size())),
        expectedStart);
    EXPECT_NE(std::find(log.begin(), log.end(), "STARTUP Initialize message types"), log.end());

    // The grid holds the whole start, the lines before logging began included.
    const std::vector<std::string> grid = DebugLines();
    // The comparison below reads entries 5 to 8, so nine lines must be there. Logging starts at
    // entry 6: the six lines before it are in the grid but not at the head of the file.
    ASSERT_GE(grid.size(), 9u);
    EXPECT_EQ(grid.front(), "STARTUP Initialize message logging");
    EXPECT_EQ(std::vector<std::string>(grid.begin() + 5, grid.begin() + 9),
              (std::vector<std::string>{"STARTUP INI version 0.1", "INFO *** Logging START ***",
                                        "VERSION 0.9.0 (build 1)", "INFO Logging=TRUE"}));
    EXPECT_EQ(grid.back(), "NODE New node discovered, node id=255");
}

TEST_F(StartupTest, SettingsRoundTripKeepsForeignKeysAndStartsTheZarnetDebugTabHidden) {
    // The input mixes what must survive (a comment line, the unknown key OWN and the section MINE)
    // with values that are changed: SPEED=9 is taken as 4, and LOGPARSE=1 is written back as 0.
    TfrmMain& w =
        Open("; kept\n[COMMUNICATION]\nAUTOUPDATE=0\nSPEED=9\nIP=10.1.2.3\n[STATUS]\nLOGPARSE=1\nOWN=x\n"
             "SAVENODES=0\n[MINE]\nA=b\n");
    EXPECT_FALSE(w.Parts().Controller.Settings().AutoUpdate);
    EXPECT_EQ(w.Parts().Controller.Settings().SpeedIndex, 4);
    EXPECT_FALSE(TabVisible("tsZarnetDebug"));
    EXPECT_TRUE(CloseWindow());
    std::vector<std::string> lines = Lines(ReadFile(Files().IniFile));
    ExpectLastSections(lines);
    // Lines that were in the file keep their places. Keys it lacked are added at the end of their
    // section, so COM follows IP, and sections it lacked come after the last one, so [GENERAL]
    // follows [MINE].
    EXPECT_EQ(lines, (std::vector<std::string>{"; kept",
                                               "[COMMUNICATION]",
                                               "AUTOUPDATE=0",
                                               "SPEED=4",
                                               "IP=10.1.2.3",
                                               "COM=",
                                               "PORT=5003",
                                               "RELAYPORT=5003",
                                               "TCPACTIVE=0",
                                               "RELAYALLOW=127.0.0.0/8, ::1, 10.0.0.0/8, 172.16.0.0/12, "
                                               "192.168.0.0/16, 169.254.0.0/16, fc00::/7, fe80::/10",
                                               "RECONNECT=1",
                                               "ANSWERREQUESTS=1",
                                               "[STATUS]",
                                               "LOGPARSE=0",
                                               "OWN=x",
                                               "SAVENODES=0",
                                               "LOGGING=0",
                                               "DEBUGGING=0",
                                               "AUTOFW=0",
                                               "AUTOID=0",
                                               "UTCTIME=0",
                                               "CLOSECONFIRM=0",
                                               "FILTERLOG=1",
                                               "METRICSYSTEM=1",
                                               "LOGMAXSIZE=100",
                                               "LOGFILES=5",
                                               "[MINE]",
                                               "A=b",
                                               "[GENERAL]",
                                               "VERSION=0.9.0 (build 1)",
                                               "NETWORKNAME=Zarnet",
                                               "[HISTORY]",
                                               "ENABLED=1",
                                               "FILE=Zarnet-history.db",
                                               "RETENTIONDAYS=30",
                                               "DRIVER=sqlite",
                                               "HOST=",
                                               "PORT=5432",
                                               "DATABASE=zarnet",
                                               "USER=",
                                               "SSLMODE=prefer",
                                               "CAFILE="}));
    EXPECT_FALSE(QFile::exists(Files().NodeFile)) << "SAVENODES off writes no node file";
}

TEST_F(StartupTest, DecliningTheCloseConfirmationKeepsTheWindowAndWritesNothing) {
    // Kept in a variable because the file must still hold exactly this text after the refused
    // close.
    const char* ini = "[STATUS]\nCLOSECONFIRM=1\n";
    Open(ini);
    // The answer has to be waiting before the close, which does not return until the question is
    // answered.
    AnswerNextMessageBox(QMessageBox::Cancel);
    EXPECT_FALSE(CloseWindow());
    EXPECT_EQ(BoxTexts, (std::vector<std::string>{"Close ZARController?"}));
    EXPECT_EQ(ReadFile(Files().IniFile).toStdString(), ini);
    EXPECT_FALSE(QFile::exists(Files().NodeFile));

    // The refused close leaves a working window: the same one asks again and, with Ok, closes and
    // saves.
    AnswerNextMessageBox(QMessageBox::Ok);
    EXPECT_TRUE(CloseWindow());
    EXPECT_TRUE(QFile::exists(Files().NodeFile));
}

TEST_F(StartupTest, ASettingOutOfRangeIsOneErrorAndItsDefaultIsUsed) {
    TfrmMain& w = Open("[HISTORY]\nRETENTIONDAYS=-3\n[STATUS]\nDEBUGGING=1\nSAVENODES=0\n");
    // Only lines about settings are collected. Comparing the whole list then proves that the bad
    // value was reported once and that no other setting was complained about.
    std::vector<std::string> settingErrors;
    for (const std::string& line : DebugLines())
        if (line.starts_with("ERROR Setting"))
            settingErrors.push_back(line);
    EXPECT_EQ(settingErrors, std::vector<std::string>{"ERROR Setting RETENTIONDAYS=-3 in [HISTORY] is out of "
                                                      "range (0 or more): the default 30 is used"});
    EXPECT_EQ(w.Parts().Controller.Settings().HistoryRetentionDays, 30);
}

TEST_F(StartupTest, ASettingsFileThatIsNoINIFileIsSaidNotToBeUnderstood) {
    // The text names STATUS and DEBUGGING, but as JSON. Without a line in square brackets none of
    // it counts as a setting.
    Open("{\"STATUS\": {\"DEBUGGING\": 1}}\n");
    // Debugging stays at its default of 0 here, so the tab is shown by hand before its lines are
    // read.
    SetTabVisible("tsDebug", true);
    std::vector<std::string> told;
    // Collecting the lines that hold the file's path shows that it is mentioned once, with the
    // reason and the consequence in the same line.
    for (const std::string& line : DebugLines())
        if (line.find(Files().IniFile.toStdString()) != std::string::npos)
            told.push_back(line);
    EXPECT_EQ(told, std::vector<std::string>{"ERROR Could not understand " + Files().IniFile.toStdString() +
                                             ": it is no settings file (no [SECTION] line); using defaults"});
}

// The signal arrives while the user's own close asks: the question goes, the close goes on.
TEST_F(StartupTest, TerminationWhileTheCloseConfirmationAsksClosesAndSaves) {
    Open("[STATUS]\nCLOSECONFIRM=1\n");
    Window->show();
    // The timer fires inside the event loop of the question, while the close below is still
    // waiting for an answer. The assertion makes sure that the question really is open at that
    // moment.
    QTimer::singleShot(0, [this] {
        ASSERT_NE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
        Window->CloseWithoutAsking();
    });
    // A real close is used instead of CloseWindow, because the test also checks that the window
    // gets hidden.
    EXPECT_TRUE(Window->close());
    EXPECT_FALSE(Window->isVisible());
    // Closing without the question must leave the setting alone: the next run asks again.
    EXPECT_TRUE(ReadFile(Files().IniFile).contains("CLOSECONFIRM=1"));
    EXPECT_TRUE(QFile::exists(Files().NodeFile));
}

// A switch's line must be the last one in the grid right after the trigger, so nothing may be
// logged behind it.
TEST_F(StartupTest, ToolbarSwitchesLogTheirNewState) {
    TfrmMain& w = Open();
    Item("tbAutoID")->trigger();
    EXPECT_TRUE(w.Parts().Controller.Core().AutoID);
    EXPECT_EQ(DebugLines().back(), "USER AutoID=TRUE");
    Item("tbAutoFW")->trigger();
    EXPECT_TRUE(w.Parts().Controller.Settings().AutoFW);
    EXPECT_EQ(DebugLines().back(), "USER AutoFW=TRUE");
    // Triggered twice, so the mode goes on and off again. The end state is the same as at the
    // start, and only the logged line shows that the switch was used.
    Item("tbRXonly")->trigger();
    Item("tbRXonly")->trigger();
    EXPECT_FALSE(w.Parts().Controller.Core().RXOnly);
    EXPECT_EQ(DebugLines().back(), "USER RX mode=FALSE");
}

TEST_F(StartupTest, LogFileLinesAroundALoggingSwitch) {
    TfrmMain& w = Open();
    // The three triggers switch logging on, off and on again, with one line logged in each of the
    // first two states.
    Item("tbLogging")->trigger();
    w.Parts().Controller.Log("RX", "while on");
    Item("tbLogging")->trigger();
    w.Parts().Controller.Log("RX", "while off");
    Item("tbLogging")->trigger();
    // Destroying the window while logging is on writes the STOP line and brings the waiting lines
    // into the file, so the file is read only after this.
    Window.reset();
    // The line from the time without logging does not appear, and switching off leaves no line of
    // its own: the second start follows "RX while on" directly. Both stretches are in one file,
    // the second behind the first.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "USER Debug=TRUE", "INFO *** Logging START ***", "VERSION 0.9.0 (build 1)",
                              LogFileLine(), "RX while on", "USER Debug=TRUE", "INFO *** Logging START ***",
                              "VERSION 0.9.0 (build 1)", LogFileLine(), "INFO *** Logging STOP ***"}));
}

TEST_F(StartupTest, ALogFileThatCannotBeCreatedIsShownAndTheButtonStaysDown) {
    // Only the outer folder is made. The log folder below it does not exist, so the log file
    // cannot be created in it.
    QDir(Dir.path()).mkdir("program");
    TProgramFiles files = Files();
    files.LogFolder = Dir.filePath("program/missing");
    Window = std::make_unique<TfrmMain>(files);
    AnswerNextMessageBox(QMessageBox::Ok);
    Item("tbLogging")->trigger();
    EXPECT_EQ(BoxTexts, (std::vector<std::string>{"Error logging / check log file."}));
    EXPECT_TRUE(Item("tbLogging")->isChecked());
}

TEST_F(StartupTest, ASettingsFileThatCannotBeWrittenIsShownAndTheNodesAreSavedAnyway) {
    TProgramFiles files = Files();
    // The folder of this path does not exist, so writing the settings fails, while the node file
    // keeps its usual, writable place.
    files.IniFile = Dir.filePath("no-folder/ZARController.ini");
    Window = std::make_unique<TfrmMain>(files);
    AnswerSaveBoxes({{[] {}, "Close anyway"}});
    EXPECT_TRUE(CloseWindow());
    ASSERT_EQ(SaveBoxes.size(), 1u);
    // The path must be followed by a colon and a blank, behind which the reason stands.
    EXPECT_NE(SaveBoxes[0].Text.find(files.IniFile.toStdString() + ": "), std::string::npos)
        << SaveBoxes[0].Text;
    EXPECT_TRUE(QFile::exists(files.NodeFile));
}

// The box names each file once, with its full path and the reason; Retry saves again until it
// works or the user closes anyway.
TEST_F(StartupTest, AFileThatCannotBeSavedAtCloseCanBeSavedAgainOrGivenUp) {
    // The full path is built here on its own, because the box must show the file that way.
    const QString nodeFile = QDir(Dir.path()).absoluteFilePath("Zarnet.xml");
    // Both rounds use the same folder, so each has to leave it without a node file or a directory
    // of that name.
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "close anyway");
        Open("[STATUS]\nSAVENODES=1\n");
        // Made only after the window has started, so that loading the nodes is not disturbed and
        // only the save at close meets the directory.
        ASSERT_TRUE(QDir(Dir.path()).mkdir("Zarnet.xml")); // in the way of the node file
        SaveBoxes.clear();
        const auto freeThePlace = [this] { QDir(Dir.path()).rmdir("Zarnet.xml"); };
        // The first Retry changes nothing and fails again, so a second box comes; the place is
        // freed before the second Retry. The other round frees the place too, because
        // QFile::exists is also true for a directory and would hide that no node file was written.
        if (retry)
            AnswerSaveBoxes({{[] {}, "Retry"}, {freeThePlace, "Retry"}});
        else
            AnswerSaveBoxes({{freeThePlace, "Close anyway"}});
        EXPECT_TRUE(CloseWindow());

        ASSERT_EQ(SaveBoxes.size(), retry ? 2u : 1u);
        const std::string text = SaveBoxes[0].Text;
        // Finding the text backwards from position 0 succeeds only if the box begins with it.
        EXPECT_EQ(text.rfind("Could not save:\n" + nodeFile.toStdString() + ": ", 0), 0u) << text;
        // The first and the last occurrence are the same, so the name stands there once, and the
        // reason may not repeat it.
        EXPECT_EQ(text.find("Zarnet.xml"), text.rfind("Zarnet.xml")) << "named once: " << text;
        EXPECT_GT(text.size(), ("Could not save:\n" + nodeFile.toStdString() + ": ").size()) << "a reason";
        EXPECT_EQ(SaveBoxes[0].Advice, "Retry to save again, or close anyway and lose what was not saved.");
        EXPECT_EQ(SaveBoxes[0].Buttons, (std::vector<std::string>{"Retry", "Close anyway"}));
        EXPECT_EQ(QFile::exists(nodeFile), retry) << "Retry saved the nodes once the place was free";
        // In the retry round the close saves three times, yet the key must stand in the file once.
        EXPECT_EQ(ReadFile(Files().IniFile).count("SAVENODES=1"), 1) << "the settings were saved once";
        Window.reset();
        // Otherwise the node file of the retry round would keep the next round from making its
        // directory.
        QFile::remove(nodeFile);
    }
}

// Found by filling the disk under the program: the settings file was emptied at close, and the
// box named only the node file, with "Unknown error".
TEST_F(StartupTest, AFullDiskAtCloseLeavesEachFileAsItWasAndTheBoxNamesEachWithTheReason) {
    // The disk gives a reason if it cannot be provided here; the test is then skipped with that
    // reason instead of failing.
    TSmallDisk disk;
    if (!disk.Why().empty())
        GTEST_SKIP() << disk.Why();
    const TProgramFiles files = TProgramFiles::InOneFolder(disk.Path());
    // The history is switched off, so that the settings and the nodes are what this test has to
    // save on the small disk.
    ASSERT_TRUE(WriteFile(files.IniFile, "[STATUS]\nSAVENODES=1\n[HISTORY]\nENABLED=0\n"));
    Window = std::make_unique<TfrmMain>(files);
    Receive("5;255;0;0;17;2.3.1");
    ASSERT_TRUE(CloseWindow());
    Window.reset();
    // The first run leaves complete files with node 5, and their bytes are kept for comparison.
    // The second run adds node 6, so that its save has something new to write.
    const QByteArray settings = ReadFile(files.IniFile);
    const QByteArray nodes = ReadFile(files.NodeFile);
    ASSERT_TRUE(nodes.contains("<ID>5</ID>"));

    Window = std::make_unique<TfrmMain>(files);
    Receive("6;255;0;0;17;2.3.1");
    ASSERT_TRUE(disk.Fill());
    // The checks run while the box is open and the disk still full: both files must be byte for
    // byte those of the first run. A temporary file left behind would raise the count above 3.
    // Only then is the disk emptied, so that Retry succeeds.
    AnswerSaveBoxes({{[&] {
                          EXPECT_EQ(ReadFile(files.IniFile), settings);
                          EXPECT_EQ(ReadFile(files.NodeFile), nodes);
                          EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden).size(), 3)
                              << "no temporary file is left";
                          disk.Empty();
                      },
                      "Retry"}});
    EXPECT_TRUE(CloseWindow());

    ASSERT_EQ(SaveBoxes.size(), 1u);
    // Both failures are gathered in one box, the settings file first, each with its own reason.
    EXPECT_EQ(SaveBoxes[0].Text, "Could not save:\n" + files.IniFile.toStdString() +
                                     ": No space left on device\n" + files.NodeFile.toStdString() +
                                     ": No space left on device");
    EXPECT_TRUE(ReadFile(files.NodeFile).contains("<ID>6</ID>")) << "Retry saved once there was room";
}

TEST_F(StartupTest, ALogOnAFullDiskStopsWithOneLineAndTheStatusBarSaysSoUntilSwitchedOnAgain) {
    TSmallDisk disk;
    if (!disk.Why().empty())
        GTEST_SKIP() << disk.Why();
    const TProgramFiles files = TProgramFiles::InOneFolder(disk.Path());
    ASSERT_TRUE(
        WriteFile(files.IniFile, "[STATUS]\nLOGGING=1\nDEBUGGING=1\nSAVENODES=0\n[HISTORY]\nENABLED=0\n"));
    // Started while there is still room, so the log is already running when the disk fills up. The
    // lines sent afterwards end with the first notice in the status bar, or after 5000 if none
    // comes.
    Window = std::make_unique<TfrmMain>(files);
    ASSERT_TRUE(disk.Fill());
    // Lines wait a moment in memory: the write that fails comes with a full batch.
    for (int i = 0; i < 5000 && Find<QLabel>("sbPanel2")->text().isEmpty(); ++i)
        Receive("1;0;1;0;0;" + std::to_string(i));
    const std::string stopped = "Logging stopped: cannot write " +
                                LogFileName(disk.Path(), FixedNow).toStdString() +
                                ": No space left on device";
    const std::vector<std::string> lines = DebugLines();
    // The failure must not be reported again for each further line, so exactly one error is
    // counted.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ERROR " + stopped), 1);
    // The bar has the short form with the reason only; the file's full path is in the tooltip.
    EXPECT_EQ(Find<QLabel>("sbPanel2")->text(), "Log stopped: No space left on device");
    EXPECT_EQ(Find<QLabel>("sbPanel2")->toolTip().toStdString(), stopped);

    disk.Empty();
    // The button is still down after the failure, so it takes two triggers: the first switches
    // off, the second starts logging again and clears the notice.
    Item("tbLogging")->trigger();
    Item("tbLogging")->trigger();
    EXPECT_EQ(Find<QLabel>("sbPanel2")->text(), "");
    Receive("1;0;1;0;0;after");
    Window.reset();
    // The resumed log goes to a second file: the four characters ".log" are cut off and "-2.log"
    // is added.
    const QString resumed = LogFileName(disk.Path(), FixedNow).chopped(4) + "-2.log";
    EXPECT_TRUE(ReadFile(resumed).contains("RX\t1;0;1;0;0;after"));
}

TEST_F(StartupTest, ANodeFileThatFailsToLoadGivesAnErrorLineAndStartUpGoesOn) {
    // The text breaks off inside a tag, so it is no complete XML. It has to be there before the
    // window opens, because the nodes are loaded at start.
    ASSERT_TRUE(WriteFile(Files().NodeFile, "<Zarnet><Node"));
    TfrmMain& w = Open("[STATUS]\nDEBUGGING=1\n");
    const std::vector<std::string> lines = DebugLines();
    const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("ERROR Could not load the nodes from ", 0) == 0;
    });
    ASSERT_NE(error, lines.end());
    // The path ends with the file's name, and the reason comes after the colon.
    EXPECT_NE(error->find("Zarnet.xml: "), std::string::npos) << *error;
    // Node 0 exists even though nothing could be loaded, and the counters still stand at 0.
    EXPECT_NE(w.Parts().Controller.Core().FindNode(0), nullptr);
    EXPECT_EQ(Find<QLabel>("sbPanel1")->text().toStdString(), "R:0 | S:0 | E:0 | P:0");
}

// The keyring answers for the history server's password before the history opens, as it does
// for the broker's before a connect.
TEST_F(StartupTest, AHistoryServerWithAUserHasItsPasswordAskedOfTheKeyringAtStartUp) {
    // The test points the process at a bus address where nothing answers, so the result does not
    // depend on a keyring of the desktop it runs on. The old value is kept to be put back at the
    // end.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zarnet-test-bus");
    const TClosedPort server;
    // USER is set because the password is asked for a server with a user. The joined text is a
    // temporary that lives until Open returns, so the pointer into it is good for the whole call.
    Open(("[HISTORY]\nDRIVER=postgresql\nHOST=127.0.0.1\nPORT=" + std::to_string(server.Port()) +
          "\nUSER=zar\n[STATUS]\nDEBUGGING=1\nSAVENODES=0\n")
             .c_str());
    // A failure here must not end the test, since the environment is put back below. Only the
    // start of the line is compared; the reason in the brackets may vary.
    EXPECT_TRUE(WaitFor([this] {
        const std::vector<std::string> lines = DebugLines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("INFO No keyring answers (", 0) == 0;
        });
    }));
    // A null value means that the variable was not set at all, which differs from set but empty,
    // so it is removed rather than written back.
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}
