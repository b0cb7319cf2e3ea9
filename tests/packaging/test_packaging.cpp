// The install step, the man pages and the Debian package, on the tree the build made.
#include "ZarnetVersion.h"
#include "uProcessRun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Both values are fixed when the test is compiled, so the tests look only at the build tree they
// were configured with. BuildDir is joined to paths that begin with a slash.
const QString BuildDir = QStringLiteral(ZARNET_BINARY_DIR);
const QString Id = QStringLiteral(ZARNET_DESKTOP_ID);
// One list serves the expected file names and the pixel check, so a size added here needs an
// installed icon of exactly that size.
const QList<int> IconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

// Every file an installation holds, relative to its prefix.
QStringList ExpectedFiles() {
    // The list is compared for equality, so a file installed but not named here fails the tests
    // just as a missing one does. The package test uses it too, with /usr as the prefix.
    QStringList files = {"bin/ZARController",
                         "bin/zarnet",
                         "bin/zarnet-sim",
                         "lib/systemd/system/zarnet.service",
                         "lib/systemd/user/zarnet.service",
                         "lib/sysusers.d/zarnet.conf",
                         "share/ZARController/example-network.json",
                         "share/applications/" + Id + ".desktop",
                         "share/doc/zarcontroller/changelog.gz",
                         "share/doc/zarcontroller/copyright",
                         "share/icons/hicolor/scalable/apps/" + Id + ".svg",
                         "share/man/man1/ZARController.1.gz",
                         "share/man/man1/zarnet-sim.1.gz",
                         "share/man/man1/zarnet.1.gz",
                         "share/metainfo/" + Id + ".metainfo.xml"};
    // The first arg call fills both %1 markers: size 16 gives share/icons/hicolor/16x16/apps/
    // followed by the id and .png.
    for (const int size : IconSizes)
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(Id);
    // List comparison depends on order, so this list and the one from FilesBelow are both sorted.
    files.sort();
    return files;
}

// Gives paths relative to the folder, so that a temporary prefix drops out of the comparison.
// Folders themselves are not listed; an empty tree gives an empty list.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A file that can't be opened reads as empty text, so a check for content in it fails instead of
// stopping the test.
QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Expects rather than asserts: after a failed run the test goes on, and the later checks still
// report what they find.
void ExpectRunPasses(const TProcessRun& run, const char* what) {
    EXPECT_TRUE(run.Ended && run.Status == 0)
        << what << " (status " << run.Status << "): " << run.Output.toStdString() << run.Errors.toStdString();
}

TEST(Install, PutsEveryFileInPlaceAndTheDesktopFilesValidate) {
    QTemporaryDir prefix;
    ExpectRunPasses(RunProcess(CMAKE_COMMAND, {"--install", BuildDir, "--prefix", prefix.path()}), "install");
    // This comes before the validators run, while the prefix holds nothing but what the install
    // step put there.
    EXPECT_EQ(FilesBelow(prefix.path()), ExpectedFiles());

    const QString desktop = prefix.filePath("share/applications/" + Id + ".desktop");
    const QString metainfo = prefix.filePath("share/metainfo/" + Id + ".metainfo.xml");
    ExpectRunPasses(RunProcess("desktop-file-validate", {desktop}), "desktop-file-validate");
    // Without --no-net the result would depend on whether the addresses in the metadata can be
    // reached.
    ExpectRunPasses(RunProcess("appstreamcli", {"validate", "--no-net", metainfo}), "appstreamcli validate");
    // Split into lines so that each field must match a whole line; an Exec line with further
    // arguments would not pass.
    const QStringList entry = ReadText(desktop).split('\n');
    for (const QString& line :
         {QStringLiteral("Exec=ZARController"), "Icon=" + Id, QStringLiteral("StartupWMClass=ZARController")})
        EXPECT_TRUE(entry.contains(line)) << line.toStdString();
    EXPECT_TRUE(
        ReadText(metainfo).contains("<launchable type=\"desktop-id\">" + Id + ".desktop</launchable>"));

    for (const int size : IconSizes) {
        // An image that is missing or can't be decoded has size 0x0, so the size check catches
        // that as well.
        const QImage icon(
            prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(Id)));
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
}

// The key=value lines of a unit file.
QStringList UnitLines(const QString& path) {
    // Section headers have no equals sign and drop out along with comments, so a match proves the
    // key and value but not the section they stand in.
    QStringList lines;
    for (const QString& line : ReadText(path).split('\n'))
        if (line.contains('=') && !line.startsWith('#'))
            lines << line;
    return lines;
}

// systemd checks the units as it would load them: the program they start must be there, the
// man page they name too.
TEST(Install, TheServiceUnitsAndTheServicesUserAreWhatSystemdLoads) {
    QTemporaryDir prefix, runtime, root;
    ExpectRunPasses(RunProcess(CMAKE_COMMAND, {"--install", BuildDir, "--prefix", prefix.path()}), "install");
    const QString system = prefix.filePath("lib/systemd/system/zarnet.service");
    const QString user = prefix.filePath("lib/systemd/user/zarnet.service");
    const QStringList systemLines = UnitLines(system);
    // The program path must follow the install prefix: here it is the temporary folder, in the
    // Debian package it is /usr.
    for (const QString& field :
         {QStringLiteral("Type=notify"), QStringLiteral("User=zarnet"),
          QStringLiteral("SupplementaryGroups=dialout"), QStringLiteral("StateDirectory=zarnet"),
          QStringLiteral("ConfigurationDirectory=zarnet"),
          "ExecStart=" + prefix.filePath("bin/zarnet") + " serve --ini /etc/zarnet/ZARController.ini",
          QStringLiteral("Restart=on-failure"), QStringLiteral("NoNewPrivileges=yes"),
          QStringLiteral("ProtectSystem=strict"), QStringLiteral("ProtectHome=yes"),
          QStringLiteral("PrivateTmp=yes")})
        EXPECT_TRUE(systemLines.contains(field)) << field.toStdString();
    // The whole line is compared, so the user's unit must pass no --ini, unlike the system unit.
    EXPECT_TRUE(UnitLines(user).contains("ExecStart=" + prefix.filePath("bin/zarnet") + " serve"));

    // The rest of the environment is kept, PATH included. MANPATH leads the check to the pages
    // just installed, not the machine's own, and the --user run gets a runtime folder of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MANPATH", prefix.filePath("share/man"));
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    for (const QStringList& verify : {QStringList{"verify", system}, QStringList{"--user", "verify", user}}) {
        const TProcessRun run = RunProcess("systemd-analyze", verify, environment);
        ExpectRunPasses(run, "systemd-analyze verify");
        // A warning need not change the exit status, so the check must also print nothing at all.
        EXPECT_EQ(run.Output + run.Errors, QString()) << verify.join(' ').toStdString();
    }
    // The empty root knows no users, so the answer is the same on a machine that already has a
    // zarnet user, and the dry run creates none.
    const TProcessRun users = RunProcess("systemd-sysusers", {"--root=" + root.path(), "--dry-run",
                                                              prefix.filePath("lib/sysusers.d/zarnet.conf")});
    ExpectRunPasses(users, "systemd-sysusers");
    EXPECT_TRUE((users.Output + users.Errors).contains("Creating user 'zarnet'"))
        << users.Errors.toStdString();
}

// The options of a help text, and the entries of a man page's option lists: "--ini", "-h",
// "!reboot", and the subcommands as bare words.
QSet<QString> HelpEntries(const QString& help) {
    QSet<QString> entries;
    // The lookbehind stops a match from starting inside a word or after another hyphen: "-h,
    // --help" gives both options, while "read-only" gives nothing.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*|![a-z][a-z-]*)"));
    // Takes the word after the program name in an indented usage line: "  zarnet replay" gives
    // "replay".
    static const QRegularExpression subcommand(QStringLiteral("^  zarnet ([a-z]+)"));
    for (const QString& line : help.split('\n')) {
        // Unindented prose is skipped, so an option merely mentioned there does not count as an
        // entry.
        if (!line.startsWith("  ") && !line.startsWith('\''))
            continue;
        for (const auto& match : option.globalMatch(line))
            entries << match.captured(1);
        if (const auto match = subcommand.match(line); match.hasMatch())
            entries << match.captured(1);
    }
    return entries;
}

QSet<QString> ManPageEntries(const QString& page) {
    static const QRegularExpression fontChange(QStringLiteral("\\\\f[BIRP]"));
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*|![a-z][a-z-]*)"));
    // Matches a tag line that is one bold lowercase word, such as ".B replay". Tags with hyphens
    // fall through to the option pattern.
    static const QRegularExpression bareWord(QStringLiteral("^\\.B ([a-z]+)$"));
    QSet<QString> entries;
    const QStringList lines = page.split('\n');
    // In man page source the line after .TP is the tag of a list item. Only those lines are read,
    // so options mentioned in descriptions don't count. Each line is judged by the one before it,
    // hence the start at 1.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i - 1] != QLatin1String(".TP"))
            continue;
        // The font changes have to go before matching: in "\fB\-h\fR" the B would stand right
        // before the hyphen and the lookbehind would reject the option. Cleaned, the tag is "-h".
        const QString item =
            QString(lines[i]).replace(QLatin1String("\\-"), QLatin1String("-")).remove(fontChange);
        if (const auto match = bareWord.match(item); match.hasMatch())
            entries << match.captured(1);
        for (const auto& match : option.globalMatch(item))
            entries << match.captured(1);
    }
    return entries;
}

// Program names both the man page and the test case, Executable is a path below BuildDir, and each
// entry of HelpCommands is the argument list of one run.
struct TManPageCase {
    const char* Program;
    QString Executable;
    QList<QStringList> HelpCommands;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case is printed as raw bytes.
void PrintTo(const TManPageCase& manCase, std::ostream* out) {
    *out << manCase.Program;
}

class ManPage : public testing::TestWithParam<TManPageCase> {};

// The help texts of all the runs are united first, because one page covers a program together with
// its subcommands.
TEST_P(ManPage, ListsEveryEntryOfTheHelpAndNoOther) {
    const TManPageCase& manCase = GetParam();
    QSet<QString> help;
    for (const QStringList& arguments : manCase.HelpCommands) {
        const TProcessRun run = RunProcess(BuildDir + manCase.Executable, arguments);
        ExpectRunPasses(run, "help");
        help += HelpEntries(run.Output);
    }
    const QSet<QString> page =
        ManPageEntries(ReadText(BuildDir + "/packaging/man/" + manCase.Program + ".1"));
    // With both sets empty, the two loops below would pass without comparing anything.
    EXPECT_FALSE(help.isEmpty());
    for (const QString& entry : help)
        EXPECT_TRUE(page.contains(entry)) << entry.toStdString() << " is not in the man page";
    for (const QString& entry : page)
        EXPECT_TRUE(help.contains(entry)) << entry.toStdString() << " is in the man page, not in the help";
}

// Test names may not hold a hyphen, so the generator removes it: "zarnet-sim" becomes "zarnetsim".
INSTANTIATE_TEST_SUITE_P(
    Programs, ManPage,
    testing::Values(TManPageCase{"ZARController", "/src/app/ZARController", {{"--help"}}},
                    TManPageCase{"zarnet",
                                 "/tools/zarnet/zarnet",
                                 {{"--help"},
                                  {"replay", "--help"},
                                  {"history", "--help"},
                                  {"map", "--help"},
                                  {"serve", "--help"}}},
                    TManPageCase{"zarnet-sim", "/tools/zarnet-sim/zarnet-sim", {{"--help"}}}),
    [](const auto& info) { return QString(info.param.Program).remove('-').toStdString(); });

QStringList Lines(const QString& text) {
    return text.split('\n', Qt::SkipEmptyParts);
}

// A fresh user: a home of its own, no XDG variables, no display.
QProcessEnvironment FreshUser(const QString& home) {
    // With the XDG variables gone the program falls back to folders under HOME, which the package
    // test then inspects. Left in, they could lead it to the real user's files. The offscreen
    // platform lets Qt start without a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    environment.insert("HOME", home);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

// Polls every 20 ms for up to a minute. The final look at the file decides, so one that appears
// just at the deadline still counts.
bool WaitForFile(const QString& path) {
    for (QDeadlineTimer deadline(60000); !QFile::exists(path) && !deadline.hasExpired();)
        QThread::msleep(20);
    return QFile::exists(path);
}

TEST(DebianPackage, HoldsItsFieldsAndFilesAndItsProgramKeepsTheUsersFilesInTheirHome) {
    QTemporaryDir work;
    const QString packages = work.filePath("packages");
    ExpectRunPasses(
        RunProcess(CPACK_COMMAND, {"-G", "DEB", "-B", packages, "--config", BuildDir + "/CPackConfig.cmake"}),
        "cpack");
    const QStringList debs = QDir(packages).entryList({"*.deb"}, QDir::Files);
    // An assertion, because first() below needs a list that is not empty.
    ASSERT_EQ(debs.size(), 1) << debs.join(' ').toStdString();
    const QString deb = QDir(packages).filePath(debs.first());

    const TProcessRun info = RunProcess("dpkg-deb", {"-I", deb});
    ExpectRunPasses(info, "dpkg-deb -I");
    const QString version = QStringLiteral("%1.%2.%3.%4")
                                .arg(ZARNET_VERSION_MAJOR)
                                .arg(ZARNET_VERSION_MINOR)
                                .arg(ZARNET_VERSION_RELEASE)
                                .arg(ZARNET_VERSION_BUILD);
    // dpkg-deb indents the control fields by one space, and whole lines are compared, hence the
    // leading blanks.
    for (const QString& field :
         {QStringLiteral(" Package: zarcontroller"), " Version: " + version, QStringLiteral(" Section: comm"),
          QStringLiteral(" Maintainer: ZARController developers <zarcontroller@zarnet.example.org>"),
          QStringLiteral(" Description: controller and traffic monitor for a Zarnet sensor network")})
        EXPECT_TRUE(Lines(info.Output).contains(field)) << field.toStdString() << "\n"
                                                        << info.Output.toStdString();
    // The multiline option lets the anchors match at any line of the output. With no match the
    // captured text is empty and every package below is reported missing.
    static const QRegularExpression depends(QStringLiteral("^ Depends: (.*)$"),
                                            QRegularExpression::MultilineOption);
    const QString dependencies = depends.match(info.Output).captured(1);
    // The linked libraries, and the plug-ins the program loads: the icon engine, the history's drivers.
    for (const char* package :
         {"libc6", "libqt6core6", "libqt6widgets6", "libqt6network6", "libqt6serialport6", "libqt6sql6",
          "libpq5", "libqt6svg6", "libqt6sql6-sqlite", "libqt6sql6-psql"})
        EXPECT_TRUE(dependencies.split(", ").contains(package) ||
                    dependencies.contains(QStringLiteral("%1 (").arg(package)))
            << package << " missing in: " << dependencies.toStdString();
    EXPECT_TRUE(info.Output.contains(" MQTT broker")) << "the description names today's features";
    EXPECT_TRUE(info.Output.contains(" history database")) << info.Output.toStdString();

    // Debian's own checks of a package: no error.
    const TProcessRun lintian = RunProcess("lintian", {"--tag-display-limit", "0", deb});
    // Only the end of the run is required, not its status: the lines starting with "E: " decide,
    // so warnings pass.
    EXPECT_TRUE(lintian.Ended) << lintian.Errors.toStdString();
    const QStringList errors = Lines(lintian.Output).filter(QRegularExpression(QStringLiteral("^E: ")));
    EXPECT_EQ(errors, QStringList()) << lintian.Output.toStdString();
    EXPECT_EQ(ReadText(BuildDir + "/packaging/changelog").section(' ', 1, 1), "(" + version + ")")
        << "the changelog's newest entry is the version built";

    const TProcessRun contents = RunProcess("dpkg-deb", {"-c", deb});
    ExpectRunPasses(contents, "dpkg-deb -c");
    QStringList packed;
    // Folders end in a slash and are skipped. A line ending in "./usr/bin/zarnet" leaves
    // "bin/zarnet"; a file outside /usr leaves an empty string, which breaks the comparison below.
    for (const QString& line : Lines(contents.Output))
        if (!line.endsWith('/'))
            packed << line.section(QStringLiteral("./usr/"), 1);
    packed.sort();
    EXPECT_EQ(packed, ExpectedFiles());

    const QString root = work.filePath("root"), home = work.filePath("home"),
                  folder = work.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(folder));
    ExpectRunPasses(RunProcess("dpkg-deb", {"-x", deb, root}), "dpkg-deb -x");
    const QString bin = root + "/usr/bin";
    // Taken before the program runs, to show afterwards that it wrote nothing beside itself.
    const QStringList programs = QDir(bin).entryList(QDir::Files);

    // Started directly, because the test has to watch and signal the program while it is running.
    QProcess program;
    program.setProcessEnvironment(FreshUser(home));
    program.setWorkingDirectory(folder);
    program.start(bin + "/ZARController");
    // Made on the first run, before the window: from then on a termination signal closes the window.
    EXPECT_TRUE(WaitForFile(home + "/.local/share/ZARController/Firmware/README.txt"));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not close on SIGTERM";
    // A process killed by an unhandled SIGTERM would report CrashExit, so this proves that the
    // program handled the signal and closed by itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(program.readAllStandardError().contains("ZARController:"));

    // The line break in the search text makes VERSION start a line, so a longer key ending in
    // VERSION does not match.
    EXPECT_TRUE(ReadText(home + "/.config/ZARController/ZARController.ini").contains("\nVERSION="));
    EXPECT_TRUE(ReadText(home + "/.local/share/ZARController/Zarnet.xml").contains("<Zarnet>"));
    EXPECT_TRUE(QFileInfo(home + "/.local/state/ZARController").isDir());
    EXPECT_EQ(QDir(bin).entryList(QDir::Files), programs);
    EXPECT_EQ(FilesBelow(folder), QStringList());

    // The service's unit starts the packaged program; installing the package makes its user.
    EXPECT_TRUE(UnitLines(root + "/usr/lib/systemd/system/zarnet.service")
                    .contains("ExecStart=/usr/bin/zarnet serve --ini /etc/zarnet/ZARController.ini"));
    // The -e option unpacks the control files, among them the postinst script, which is only read
    // here and not run.
    ExpectRunPasses(RunProcess("dpkg-deb", {"-e", deb, work.filePath("control")}), "dpkg-deb -e");
    EXPECT_TRUE(ReadText(work.filePath("control/postinst")).contains("systemd-sysusers zarnet.conf"));
}

} // namespace
