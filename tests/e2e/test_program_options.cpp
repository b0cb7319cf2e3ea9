// The desktop program's command line.
#include "services/uCommandLine.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <ostream>

namespace {

using TAction = TProgramOptions::TAction;

// Error is compared with the Text of the parsed options, which has to be empty for Help and
// Version too, not only for Run.
struct TOptionCase {
    const char* Name;
    QStringList Arguments;
    TAction Action;
    const char* IniFile;
    bool Connect;
    const char* Error;
};

void PrintTo(const TOptionCase& optionCase, std::ostream* out) {
    *out << optionCase.Name;
}

class ProgramOptions : public ::testing::TestWithParam<TOptionCase> {};

TEST_P(ProgramOptions, AreRead) {
    const auto& expected = GetParam();
    // The parser expects the program's name in front, as in argv; without it the first argument of
    // a case would stand in that place.
    const auto options = ParseProgramOptions(QStringList{"ZARController"} + expected.Arguments);
    EXPECT_EQ(options.Action, expected.Action);
    EXPECT_EQ(options.IniFile.toStdString(), expected.IniFile);
    // Connect is checked after an error as well: in the case "Stray", --connect is read before
    // 'demo.ini' is refused, so it stays true.
    EXPECT_EQ(options.Connect, expected.Connect);
    EXPECT_EQ(options.Text.toStdString(), expected.Error);
}

// A toolkit option that takes a value must swallow the next word, whatever it looks like. In
// "-title --ini" the second word is the title, so the result is Run with no settings file and not
// the complaint that --ini needs a name; likewise "offscreen" after "-platform" is no stray
// argument.
INSTANTIATE_TEST_SUITE_P(
    Program, ProgramOptions,
    ::testing::Values(
        TOptionCase{"None", {}, TAction::Run, "", false, ""},
        TOptionCase{"IniAndConnect", {"--ini", "demo.ini", "--connect"}, TAction::Run, "demo.ini", true, ""},
        TOptionCase{"IniWithEquals", {"--ini=/tmp/a b.ini"}, TAction::Run, "/tmp/a b.ini", false, ""},
        TOptionCase{"Help", {"-h"}, TAction::Help, "", false, ""},
        TOptionCase{"Version", {"--version"}, TAction::Version, "", false, ""},
        TOptionCase{"IniWithoutFile",
                    {"--ini"},
                    TAction::Error,
                    "",
                    false,
                    "--ini needs the name of a settings file"},
        TOptionCase{"Unknown", {"--conect"}, TAction::Error, "", false, "unknown option '--conect'"},
        // The toolkit's own options are the toolkit's, with their values.
        TOptionCase{
            "ToolkitOptions",
            {"-platform", "offscreen", "--style", "fusion", "-stylesheet=a.qss", "-reverse", "--connect"},
            TAction::Run,
            "",
            true,
            ""},
        TOptionCase{"ToolkitValueIsNoOption", {"-title", "--ini"}, TAction::Run, "", false, ""},
        TOptionCase{"SingleDashUnknown", {"-bogus"}, TAction::Error, "", false, "unknown option '-bogus'"},
        TOptionCase{
            "Stray", {"--connect", "demo.ini"}, TAction::Error, "", true, "unexpected argument 'demo.ini'"}),
    [](const auto& info) { return std::string(info.param.Name); });

const QString Program = QStringLiteral(ZARNET_BINARY_DIR "/src/app/ZARController");

// Both outputs arrive as bytes and become text through QString's conversion from UTF-8.
struct TRun {
    int ExitCode;
    QString Output;
    QString Errors;
};

// Without a display unless one is given.
TRun RunProgram(const QStringList& arguments, const char* platform = "offscreen") {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // Removed even when a platform is set below, so that a null `platform` really leaves the
    // variable unset instead of passing on the caller's value.
    environment.remove("QT_QPA_PLATFORM");
    if (platform)
        environment.insert("QT_QPA_PLATFORM", platform);
    process.setProcessEnvironment(environment);
    process.start(Program, arguments);
    // Also false when the program could not be started. It is an EXPECT because the ASSERT macros
    // return without a value and cannot be used in a function that returns one.
    EXPECT_TRUE(process.waitForFinished(10000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(ProgramCommandLine, HelpAndVersionNeedNoWindow) {
    const auto help = RunProgram({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Output.contains("--ini FILE")) << help.Output.toStdString();
    const auto version = RunProgram({"-v"});
    EXPECT_EQ(version.ExitCode, 0);
    // The version is written out here, while the wording test compares with
    // ZARNET_PROJECT_VERSION; a new version needs this line changed too.
    EXPECT_TRUE(version.Output.startsWith("ZARController 0.9.0.1\n")) << version.Output.toStdString();
}

TEST(ProgramCommandLine, BadOptionExitsWithStatus2EvenWithoutADisplay) {
    // The cast gives both list entries the type const char*, without which the loop does not
    // compile. In the second round Qt has neither a platform nor a display, so status 2 with
    // exactly this message shows that the arguments are refused before a window system is needed.
    for (const char* platform : {"offscreen", static_cast<const char*>(nullptr)}) {
        const auto run = RunProgram({"--bogus"}, platform);
        EXPECT_EQ(run.ExitCode, 2) << (platform ? platform : "no platform");
        EXPECT_EQ(run.Errors, "ZARController: unknown option '--bogus'\nTry 'ZARController --help'.\n");
    }
}

struct TSignalCase {
    const char* Name;
    int Number;
};

void PrintTo(const TSignalCase& signalCase, std::ostream* out) {
    *out << signalCase.Name;
}

class TerminationSignal : public ::testing::TestWithParam<TSignalCase> {};

// A session that ends under the window must not hang on "Close ZARController?".
TEST_P(TerminationSignal, EndsAWindowThatAsksBeforeClosingAndSavesAsTheCloseDoes) {
    // Also the program's working directory below, so Zarnet.xml lands here and is deleted with the
    // folder.
    QTemporaryDir folder;
    QTcpServer gateway; // the window is up once it connects here
    // No port is given, so the system picks a free one and parallel runs do not collide; the
    // settings written next carry it to the program.
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost));
    QFile ini(folder.filePath("test.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // TCPACTIVE with IP and PORT leads --connect to the listener above. CLOSECONFIRM=1 switches on
    // the question that would otherwise keep the window open when the signal arrives.
    ini.write("[COMMUNICATION]\nAUTOUPDATE=0\nTCPACTIVE=1\nIP=127.0.0.1\nPORT=" +
              QByteArray::number(gateway.serverPort()) + "\n[STATUS]\nCLOSECONFIRM=1\n");
    // Flushes the text to disk before the child reads it, and lets the same object be opened again
    // for reading at the end.
    ini.close();

    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder.path());
    program.start(Program, {"--ini", ini.fileName(), "--connect"});
    // Waiting for the connection matters: a signal sent during startup could meet the default
    // action and kill the process before it can close in its own way.
    ASSERT_TRUE(gateway.waitForNewConnection(30000)) << program.readAllStandardError().toStdString();
    ::kill(pid_t(program.processId()), GetParam().Number);
    ASSERT_TRUE(program.waitForFinished(30000)) << "still running after " << GetParam().Name;
    // QProcess reports CrashExit for a child killed by a signal, so NormalExit with code 0 proves
    // that the program caught it and left by its regular path.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray saved = ini.readAll();
    // Neither VERSION nor [WINDOW] is in the text written above, so finding them shows that the
    // program saved its settings on the way out. The leading line feed ties each to the start of a
    // line.
    EXPECT_TRUE(saved.contains("\nVERSION=")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\n[WINDOW]")) << saved.toStdString();
    EXPECT_TRUE(QFile::exists(folder.filePath("Zarnet.xml")));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal,
                         ::testing::Values(TSignalCase{"SIGTERM", SIGTERM}, TSignalCase{"SIGINT", SIGINT},
                                           TSignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
