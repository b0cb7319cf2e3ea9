// Where the program keeps its files: beside itself, or per user when installed.
#include "firmware/uFirmwareRepository.h"
#include "services/uAppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <ostream>

namespace {

// Expected paths are relative to the test's root folder; in the variables "{root}" stands for it.
struct TFolderCase {
    const char* Name;
    // Where the program would lie. The fixture makes folders only, so the choice cannot depend on
    // the file being there.
    const char* Program;
    // The settings file the user asked for, or an empty text for none. It is handed over as it
    // stands, and a relative one counts from the working folder: mine.ini becomes work/mine.ini.
    const char* IniOption;
    // Added to an environment that otherwise holds only HOME.
    std::map<QString, QString> Environment;
    // Portable keeps settings, logs and firmware by the program, Installed spreads them over
    // per-user folders, and StateFolder puts all but the settings under STATE_DIRECTORY.
    TFileLayout Layout;
    const char* IniFile;
    const char* LogFolder;
    const char* FirmwareFolder;
    // A portable copy has this file in the working folder and not beside the program.
    const char* NodeFile;
    // The folders the program has to make for itself, in the order settings, state, data. The list
    // is empty for a portable copy, and the folder of a settings file named by the user is not on
    // it.
    QStringList OwnFolders;
};

// GoogleTest uses this to show the parameter in its messages; without it the struct would appear
// as raw bytes.
void PrintTo(const TFolderCase& folderCase, std::ostream* out) {
    *out << folderCase.Name;
}

// A build tree, a copy in a folder of its own, and an installed layout side by side.
class FolderRule : public testing::TestWithParam<TFolderCase> {
protected:
    // Of the two bin folders only usr/bin has a share/ZARController next to it. That is what tells
    // an installed copy from one that merely lies in a folder called bin.
    void SetUp() override {
        for (const char* folder : {"build/src/app", "build/tools/zarnet", "tools", "opt/bin", "usr/bin",
                                   "usr/share/ZARController", "home", "work"})
            ASSERT_TRUE(QDir(Root.path()).mkpath(folder));
    }

    // Empty and absolute paths pass unchanged, such as /etc/zar/demo.ini. They must not reach
    // QTemporaryDir::filePath, which takes relative names only.
    QString Path(const QString& relative) const {
        return relative.isEmpty() || QDir::isAbsolutePath(relative) ? relative : Root.filePath(relative);
    }

    QProcessEnvironment Environment(const TFolderCase& folderCase) const {
        // Starts empty and not from the system's environment, so XDG folders or a STATE_DIRECTORY
        // set on the machine that runs the tests cannot change the outcome.
        QProcessEnvironment environment;
        environment.insert("HOME", Root.filePath("home"));
        for (const auto& [name, value] : folderCase.Environment)
            environment.insert(name, QString(value).replace("{root}", Root.path()));
        return environment;
    }
    void ExpectFiles(const TProgramFiles& files, const TFolderCase& expected) const;

    QTemporaryDir Root;
};

void FolderRule::ExpectFiles(const TProgramFiles& files, const TFolderCase& expected) const {
    EXPECT_EQ(files.Layout, expected.Layout);
    EXPECT_EQ(files.IniFile, Path(expected.IniFile));
    EXPECT_EQ(files.LogFolder, Path(expected.LogFolder));
    EXPECT_EQ(files.FirmwareFolder, Path(expected.FirmwareFolder));
    EXPECT_EQ(files.NodeFile, Path(expected.NodeFile));
    // Data files belong beside the node file, not beside the program or its logs: for the build
    // tree this expects work/Zarnet-history.db, while the log folder is build/src/app.
    EXPECT_EQ(files.DataFile("Zarnet-history.db"),
              QFileInfo(Path(expected.NodeFile)).dir().filePath("Zarnet-history.db"));
    QStringList ownFolders;
    for (const QString& folder : expected.OwnFolders)
        ownFolders << Path(folder);
    // Compared as lists, so the order of the folders counts too.
    EXPECT_EQ(files.OwnFolders, ownFolders);
}

TEST_P(FolderRule, GivesEachFileItsPlace) {
    const TFolderCase& expected = GetParam();
    // The working folder is a different one from the program's folder, so a mix-up of the two
    // shows in the paths.
    ExpectFiles(ChooseProgramFiles(Path(expected.Program), expected.IniOption, Environment(expected),
                                   Root.filePath("work")),
                expected);
}

// An installed copy whose files are in the default XDG folders.
TFolderCase InstalledByDefault(const char* name, std::map<QString, QString> environment) {
    // Only the name and the environment vary, so a case built here claims that its variables make
    // no difference to the defaults under home: .config for settings, .local/state for logs and
    // .local/share for data.
    return {
        name,
        "usr/bin/ZARController",
        "",
        std::move(environment),
        TFileLayout::Installed,
        "home/.config/ZARController/ZARController.ini",
        "home/.local/state/ZARController",
        "home/.local/share/ZARController/Firmware",
        "home/.local/share/ZARController/Zarnet.xml",
        {"home/.config/ZARController", "home/.local/state/ZARController", "home/.local/share/ZARController"}};
}

// A portable copy names its settings file after the program, so tools/zar gives tools/zar.ini. An
// ini option moves that one file only; logs and firmware stay where they were. Each XDG folder
// gets a ZARController folder of its own, so {root}/cfg leads to
// cfg/ZARController/ZARController.ini, and the slash at the end of {root}/state/ must not appear
// twice in the result.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FolderRule,
    testing::Values(TFolderCase{"BuildTree",
                                "build/src/app/ZARController",
                                "",
                                {},
                                TFileLayout::Portable,
                                "build/src/app/ZARController.ini",
                                "build/src/app",
                                "build/src/app/Firmware",
                                "work/Zarnet.xml",
                                {}},
                    TFolderCase{"CopyUnderAnotherName",
                                "tools/zar",
                                "",
                                {},
                                TFileLayout::Portable,
                                "tools/zar.ini",
                                "tools",
                                "tools/Firmware",
                                "work/Zarnet.xml",
                                {}},
                    TFolderCase{"BinWithoutShareFolder",
                                "opt/bin/ZARController",
                                "",
                                {},
                                TFileLayout::Portable,
                                "opt/bin/ZARController.ini",
                                "opt/bin",
                                "opt/bin/Firmware",
                                "work/Zarnet.xml",
                                {}},
                    TFolderCase{"BuildTreeWithIni",
                                "build/src/app/ZARController",
                                "/etc/zar/demo.ini",
                                {},
                                TFileLayout::Portable,
                                "/etc/zar/demo.ini",
                                "build/src/app",
                                "build/src/app/Firmware",
                                "work/Zarnet.xml",
                                {}},
                    InstalledByDefault("InstalledXdgUnset", {}),
                    TFolderCase{"InstalledXdgSet",
                                "usr/bin/ZARController",
                                "",
                                {{"XDG_CONFIG_HOME", "{root}/cfg"},
                                 {"XDG_STATE_HOME", "{root}/state/"},
                                 {"XDG_DATA_HOME", "{root}/data"}},
                                TFileLayout::Installed,
                                "cfg/ZARController/ZARController.ini",
                                "state/ZARController",
                                "data/ZARController/Firmware",
                                "data/ZARController/Zarnet.xml",
                                {"cfg/ZARController", "state/ZARController", "data/ZARController"}},
                    // Relative and empty values are no XDG folders: the defaults hold.
                    InstalledByDefault("InstalledXdgRelativeOrEmpty", {{"XDG_CONFIG_HOME", "cfg"},
                                                                       {"XDG_STATE_HOME", ""},
                                                                       {"XDG_DATA_HOME", "./data"}}),
                    TFolderCase{"InstalledWithIni",
                                "usr/bin/ZARController",
                                "mine.ini",
                                {},
                                TFileLayout::Installed,
                                "work/mine.ini",
                                "home/.local/state/ZARController",
                                "home/.local/share/ZARController/Firmware",
                                "home/.local/share/ZARController/Zarnet.xml",
                                {"home/.local/state/ZARController", "home/.local/share/ZARController"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// zarnet serve: the settings file as the program has it, the rest in the state folder systemd
// gives the service.
class ServiceFolderRule : public FolderRule {};

// The same comparison as for the program, but with ChooseServiceFiles. The derived fixture gives
// the service a set of cases of its own, so neither rule is run on the cases of the other.
TEST_P(ServiceFolderRule, GivesEachFileItsPlace) {
    const TFolderCase& expected = GetParam();
    ExpectFiles(ChooseServiceFiles(Path(expected.Program), expected.IniOption, Environment(expected),
                                   Root.filePath("work")),
                expected);
}

// Logs, firmware and nodes are expected in the state folder whatever the case. The settings file
// is left to the caller, since STATE_DIRECTORY has no say in where it lies.
TFolderCase InStateFolder(const char* name, const char* iniOption, const char* stateDirectory,
                          const char* iniFile, QStringList ownFolders) {
    return {name,
            "usr/bin/zarnet",
            iniOption,
            {{"STATE_DIRECTORY", stateDirectory}},
            TFileLayout::StateFolder,
            iniFile,
            "state",
            "state/Firmware",
            "state/Zarnet.xml",
            std::move(ownFolders)};
}

// UserService names no settings file, so it gets the default one and must make the folder for it,
// while SystemService names its file and has only the state folder to make. Of
// {root}/state:{root}/other the part before the colon counts. A relative STATE_DIRECTORY is passed
// over, and the service then uses the same folders as an installed program. In the build tree the
// program is called zarnet, yet the settings file is ZARController.ini, so here the name does not
// follow the program.
INSTANTIATE_TEST_SUITE_P(
    Services, ServiceFolderRule,
    testing::Values(InStateFolder("SystemService", "/etc/zarnet/ZARController.ini", "{root}/state",
                                  "/etc/zarnet/ZARController.ini", {"state"}),
                    InStateFolder("UserService", "", "{root}/state",
                                  "home/.config/ZARController/ZARController.ini",
                                  {"home/.config/ZARController", "state"}),
                    InStateFolder("TheFirstOfSeveralStateFolders", "/etc/zarnet/ZARController.ini",
                                  "{root}/state:{root}/other", "/etc/zarnet/ZARController.ini", {"state"}),
                    TFolderCase{"RelativeStateFolderCountsAsNone",
                                "usr/bin/zarnet",
                                "",
                                {{"STATE_DIRECTORY", "state"}},
                                TFileLayout::Installed,
                                "home/.config/ZARController/ZARController.ini",
                                "home/.local/state/ZARController",
                                "home/.local/share/ZARController/Firmware",
                                "home/.local/share/ZARController/Zarnet.xml",
                                {"home/.config/ZARController", "home/.local/state/ZARController",
                                 "home/.local/share/ZARController"}},
                    TFolderCase{"BuildTreeTakesTheWindowsFileName",
                                "build/tools/zarnet/zarnet",
                                "",
                                {},
                                TFileLayout::Portable,
                                "build/tools/zarnet/ZARController.ini",
                                "build/tools/zarnet",
                                "build/tools/zarnet/Firmware",
                                "work/Zarnet.xml",
                                {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Hidden entries are included, so an equal list proves that nothing else lies in the folder.
// Sorting by name makes the order predictable. A folder that does not exist gives an empty list as
// well.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

class FirstRun : public testing::Test {
protected:
    // Just enough for the copy to count as installed: share/ZARController next to bin. The home
    // folder is named but not made, so PrepareFolders has to create the parents of its folders
    // too.
    void SetUp() override {
        ASSERT_TRUE(QDir(Root.path()).mkpath("usr/bin"));
        ASSERT_TRUE(QDir(Root.path()).mkpath("usr/share/ZARController"));
        Environment.insert("HOME", Root.filePath("home"));
    }

    // Reads Environment at the time of the call, so a test must insert its variables before it.
    TProgramFiles Installed() const {
        return ChooseProgramFiles(Root.filePath("usr/bin/ZARController"), {}, Environment, Root.path());
    }

    QTemporaryDir Root;
    QProcessEnvironment Environment;
};

TEST_F(FirstRun, AnInstalledCopyMakesItsFoldersAndAFirmwareFolderThatLoads) {
    const TProgramFiles files = Installed();
    // The returned list holds one message for each folder that could not be made; empty means that
    // all went well.
    EXPECT_EQ(PrepareFolders(files), QStringList());
    for (const QString& folder : files.OwnFolders)
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_EQ(Entries(files.FirmwareFolder), (QStringList{"README.txt", "firmware_config.csv"}));
    QFile readme(QDir(files.FirmwareFolder).filePath("README.txt"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_TRUE(readme.readAll().contains("firmware_config.csv"));

    TFirmwareRepository repository;
    std::vector<std::string> lines;
    repository.OnLog = [&lines](TBaseClass*, const std::string& category, const std::string& text) {
        lines.push_back(category + " " + text);
    };
    EXPECT_TRUE(repository.Load(files.FirmwareFolder.toStdString()));
    // The table that comes with a new folder must load without complaint and hold no items, so a
    // first start logs this one line and no error.
    EXPECT_EQ(lines, (std::vector<std::string>{"REPO FW repository loaded. Items=0"}));
}

TEST_F(FirstRun, AServicesStateFolderGetsAFirmwareFolder) {
    // The program lies in the installed layout here as well, but STATE_DIRECTORY takes precedence
    // over the per-user folders.
    Environment.insert("STATE_DIRECTORY", Root.filePath("state"));
    const TProgramFiles files = ChooseServiceFiles(Root.filePath("usr/bin/zarnet"),
                                                   "/etc/zarnet/ZARController.ini", Environment, Root.path());
    EXPECT_EQ(PrepareFolders(files), QStringList());
    // Only the firmware folder is made in advance; no node file or settings file appears in the
    // state folder.
    EXPECT_EQ(Entries(Root.filePath("state")), QStringList{"Firmware"});
    EXPECT_EQ(Entries(files.FirmwareFolder), (QStringList{"README.txt", "firmware_config.csv"}));
}

TEST_F(FirstRun, ALaterRunLeavesTheUsersFirmwareFolderAlone) {
    const TProgramFiles files = Installed();
    // The folder exists but is empty, as after a user has cleared it out. That it exists is enough
    // to keep the two starting files from being written, so what a user deleted does not come
    // back.
    ASSERT_TRUE(QDir().mkpath(files.FirmwareFolder));
    EXPECT_EQ(PrepareFolders(files), QStringList());
    EXPECT_EQ(Entries(files.FirmwareFolder), QStringList());
}

TEST_F(FirstRun, ANewPortableCopyMakesItsFirmwareFolderAndNothingElse) {
    // There is no share/ZARController next to this folder, so the copy counts as portable,
    // although an installed layout lies in the same root.
    ASSERT_TRUE(QDir(Root.path()).mkpath("build"));
    const TProgramFiles files =
        ChooseProgramFiles(Root.filePath("build/ZARController"), {}, Environment, Root.path());
    EXPECT_EQ(PrepareFolders(files), QStringList());
    // No home folder has appeared, so the portable copy made nothing in the per-user places.
    EXPECT_EQ(Entries(Root.path()), (QStringList{"build", "usr"}));
    EXPECT_EQ(Entries(Root.filePath("build")), QStringList{"Firmware"});
    EXPECT_EQ(Entries(files.FirmwareFolder), (QStringList{"README.txt", "firmware_config.csv"}));
}

TEST_F(FirstRun, AFolderThatCannotBeMadeIsNamed) {
    // A plain file in the place of a folder makes the creation fail for every user, even for root,
    // whom missing write permissions would not stop.
    QFile blocker(Root.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Only the data folder is blocked. The folders for settings and state can still be made and
    // must not be reported, and the first failure does not end the work: the firmware folder below
    // the blocked one is tried and named too.
    Environment.insert("XDG_DATA_HOME", Root.filePath("blocker"));
    const TProgramFiles files = Installed();
    EXPECT_EQ(
        PrepareFolders(files),
        (QStringList{"Could not create the folder " + Root.filePath("blocker/ZARController"),
                     "Could not create the folder " + Root.filePath("blocker/ZARController/Firmware")}));
}

} // namespace
