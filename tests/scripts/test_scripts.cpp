// The scripts of the repository, with stand-ins first on PATH that record every call.
#include "uProcessRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

const QString Scripts = QStringLiteral(ZARNET_SOURCE_DIR "/scripts/");

// A folder of stand-ins for the commands the scripts call; each appends its command line to the
// record and exits 0, or runs its own body.
class StandIns {
public:
    StandIns() {
        for (const char* command : {"apt-get", "apt", "sudo", "cmake", "ctest", "nproc", "xvfb-run", "clang",
                                    "clang++", "dpkg-query"})
            Add(command, "");
    }

    // A stand-in that records its call, then runs the body.
    void Add(const QString& command, const QString& body) {
        QFile file(Folder.filePath(command));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The call is recorded before the body runs, so a body that ends in exit or exec still
        // leaves its line: apt-get called with update -q records "apt-get update -q". All three
        // texts go in with one arg call, so a %1 inside the body would not be replaced in turn.
        file.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >>'%2'\n%3\n")
                       .arg(command, RecordFile(), body)
                       .toUtf8());
        file.close();
        // The shell runs a file found on PATH only if it is executable.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    void Remove(const QString& command) { QFile::remove(Folder.filePath(command)); }

    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", Folder.path() + ":" + environment.value("PATH"));
        return environment;
    }

    QStringList Calls() const {
        QFile file(RecordFile());
        // The first recorded call creates the file. If it cannot be opened, nothing was called,
        // and the list is empty.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString RecordFile() const { return Folder.filePath("calls.txt"); }

    QTemporaryDir Folder;
};

TProcessRun RunScript(const QString& name, const QStringList& arguments, const StandIns& standIns) {
    return RunProcess("bash", QStringList{Scripts + name} + arguments, standIns.Environment());
}

struct THelpCase {
    const char* Script;
    QStringList Arguments;
};

void PrintTo(const THelpCase& helpCase, std::ostream* out) {
    *out << helpCase.Script;
}

class ScriptHelp : public testing::TestWithParam<THelpCase> {};

// Usage belongs on standard output, with status 0 and nothing on the error stream. The empty
// record shows that none of the replaced commands ran on the way.
TEST_P(ScriptHelp, TellsItsUsageAndDoesNothingElse) {
    const THelpCase& helpCase = GetParam();
    const StandIns standIns;
    const TProcessRun run = RunScript(helpCase.Script, helpCase.Arguments, standIns);
    EXPECT_TRUE(run.Ended);
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(run.Output.startsWith(QStringLiteral("Usage: scripts/%1").arg(helpCase.Script)))
        << run.Output.toStdString();
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(standIns.Calls(), QStringList());
}

// The request for help counts after other arguments as well: fuzz gets 600 and run gets --port
// 5003 before it, and neither may act on them first.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptHelp,
                         testing::Values(THelpCase{"build", {"--help"}}, THelpCase{"fuzz", {"600", "--help"}},
                                         THelpCase{"install-deps", {"--help"}},
                                         THelpCase{"run", {"--port", "5003", "--help"}},
                                         THelpCase{"test", {"-h"}}, THelpCase{"test-sanitized", {"--help"}}),
                         [](const auto& info) {
                             // GoogleTest accepts no dash in a test name, so install-deps becomes
                             // installdeps.
                             return QString(info.param.Script).remove('-').toStdString();
                         });

TEST(Scripts, RunRefusesABadPortBeforeDoingAnything) {
    const StandIns standIns;
    const QString port = "scripts/run: --port needs a port number from 0 to 65535";
    const QString bridge = "scripts/run: --bridge needs the broker's port, a number from 1 to 65535";
    // For each option there is a word, a number out of range and a missing value, and both
    // spellings, with a blank and with an equals sign. 70000 lies above 65535; 0 is refused for
    // --bridge only, whose range starts at 1.
    const std::pair<QStringList, QString> cases[] = {
        {{"--port", "http"}, port},     {{"--port=70000"}, port}, {{"--debug-log", "--port"}, port},
        {{"--bridge", "mqtt"}, bridge}, {{"--bridge=0"}, bridge}, {{"--bridge"}, bridge},
    };
    for (const auto& [arguments, message] : cases) {
        const TProcessRun run = RunScript("run", arguments, standIns);
        EXPECT_EQ(run.Status, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.Errors.startsWith(message)) << run.Errors.toStdString();
    }
    // The six runs share one record, so this single check covers them all.
    EXPECT_EQ(standIns.Calls(), QStringList());
}

// The demo in a copy of the repository whose programs are stand-ins: the window records the files
// it finds in its folder and leaves a history behind, as the real one does.
TEST(Scripts, EveryDemoStartsInAFreshFolder) {
    StandIns standIns;
    standIns.Remove("dpkg-query");
    QTemporaryDir repository;
    // The folder arrives as scripts inside the temporary repository, which is where run is started
    // from below.
    ASSERT_EQ(RunProcess("cp", {"-R", Scripts, repository.path()}).Status, 0);
    ASSERT_TRUE(QDir(repository.path()).mkpath("tools/zarnet-sim"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZARNET_SOURCE_DIR "/tools/zarnet-sim/demo.ini"),
                            repository.filePath("tools/zarnet-sim/demo.ini")));
    const QString found = repository.filePath("found.txt");
    // Writes an executable shell script at a path in the copied repository and makes its folders
    // first. Unlike StandIns::Add it records no call.
    const auto program = [&](const QString& path, const QString& body) {
        ASSERT_TRUE(QDir(repository.path()).mkpath(QFileInfo(path).path()));
        QFile file(repository.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    // exec puts sleep in the place of the shell, so a signal sent to this process reaches the
    // sleep itself and leaves no child behind.
    program("build/tools/zarnet-sim/zarnet-sim",
            "echo 'zarnet-sim: listening on 127.0.0.1:5003'\nexec sleep 60");
    // The listing comes before Zarnet-history.db is created. If the second demo reused the folder
    // of the first, that file would turn up in its listing and the comparison below would fail.
    program("build/src/app/ZARController",
            "ls >>'" + found + "'\necho == >>'" + found + "'\n: >Zarnet-history.db");
    QProcessEnvironment environment = standIns.Environment();
    // No X server has to answer at :99, since the window is a shell script here.
    environment.insert("DISPLAY", ":99");
    for (int run = 0; run < 2; ++run) {
        const TProcessRun demo = RunProcess("bash", {repository.filePath("scripts/run")}, environment);
        ASSERT_EQ(demo.Status, 0) << demo.Errors.toStdString();
    }
    QFile record(found);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // Two equal listings, each closed by ==, one from each run.
    EXPECT_EQ(QString::fromUtf8(record.readAll()),
              "demo.ini\nzarnet-sim.log\n==\ndemo.ini\nzarnet-sim.log\n==\n");
}

// Run after an install (the test command installs first): everything is there.
TEST(Scripts, InstallDepsFindsEverythingInstalledAndCallsNoAptGet) {
    StandIns standIns;
    standIns.Remove("dpkg-query");
    const TProcessRun run = RunScript("install-deps", {}, standIns);
    EXPECT_EQ(run.Status, 0) << run.Errors.toStdString();
    EXPECT_EQ(run.Output + run.Errors, "");
    // Nothing was recorded at all, so sudo was not called either.
    EXPECT_EQ(standIns.Calls(), QStringList());
}

TEST(Scripts, InstallDepsTellsOfANameThatStaysMissingAfterTheInstall) {
    StandIns standIns;
    // Every package is installed but one, which no install makes appear: a virtual name.
    standIns.Add("dpkg-query",
                 "[ \"$3\" = qt6-serialport-dev ] && { echo 'unknown ok not-installed'; exit 0; }\n"
                 "echo 'install ok installed'");
    standIns.Add("sudo", "exec \"$@\"");
    const TProcessRun run = RunScript("install-deps", {}, standIns);
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Errors.contains("still not installed under these names: qt6-serialport-dev"))
        << run.Errors.toStdString();
    // The anchor leaves out lines recorded by sudo, such as "sudo apt-get update -q", which would
    // count the same call twice.
    const QStringList aptCalls = standIns.Calls().filter(QRegularExpression("^apt-get "));
    ASSERT_EQ(aptCalls.size(), 2) << standIns.Calls().join('\n').toStdString();
    EXPECT_EQ(aptCalls[0], "apt-get update -q");
    // Only the start and the end are compared, so the options between them may change.
    EXPECT_TRUE(aptCalls[1].startsWith("apt-get install ") && aptCalls[1].endsWith(" qt6-serialport-dev"))
        << aptCalls[1].toStdString();
}

} // namespace
