/*
 * Decides where the program's files live and creates what is missing on a first run. The layout
 * follows from the folder the program runs from: an installed copy uses per-user XDG folders,
 * another copy the program's own and the working folder, and a service may move all but the
 * settings file into its state folder. The choosing functions only compute paths from what they
 * are given; the short overloads supply the values of the running process. PrepareFolders then
 * takes the finished choice and is the one step that writes to disk.
 */
#include "services/uAppPaths.h"

#include "core/uAtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Also names the settings file, the XDG subfolders and the share folder that marks an installed
// copy, so a new name makes existing settings and data go unfound.
const QString ProgramName = QStringLiteral("ZARController");
const QString NodeFileName = QStringLiteral("Zarnet.xml");
const QString FirmwareTableName = QStringLiteral("firmware_config.csv");

// Written only when PrepareFolders creates the Firmware folder, so a changed text doesn't reach
// folders that already exist.
const char FirmwareReadme[] = R"(ZARController firmware folder

ZARController reads the node firmware it can send over the air from this folder: at start and
when "Reload repo" is clicked.

firmware_config.csv names the images, one line each, after a header line that is skipped:

    Type,Name,Version,File
    10,Weather station,3,weather-3.hex
    $1A,Dimmer,12,dimmer/dimmer-12.hex

  Type     the firmware type, a whole number (decimal, or hexadecimal after "$")
  Name     what the node menu shows
  Version  the firmware version, a whole number like the type
  File     the Intel HEX file, relative to this folder

The table is comma-separated text; a value with a comma or a double quote in it stands in double
quotes, a double quote inside written twice. Of the HEX files only the data records count, and
only addresses below 0x8000 (32 KiB).
)";
const char FirmwareTableHeader[] = "Type,Name,Version,File\n";

// A folder named bin is not enough, as a build tree may have one: /usr/bin counts only when
// /usr/share/ZARController is a folder.
bool IsInstalledLayout(const QString& programFolder) {
    const QDir folder(programFolder);
    return folder.dirName() == QLatin1String("bin") &&
           QFileInfo(folder.filePath(QStringLiteral("../share/") + ProgramName)).isDir();
}

// An XDG base folder: the variable when it holds an absolute path, else its default below home.
QString BaseFolder(const QProcessEnvironment& environment, const QString& variable, const QString& home,
                   const QString& fallback) {
    // A variable that is not set reads as empty, which is no absolute path, so it takes the
    // default just as a relative value does.
    const QString value = environment.value(variable);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir(home).filePath(fallback);
}

TProgramFiles InstalledFiles(const QProcessEnvironment& environment) {
    // HOME is taken from the environment passed in; the process's own home folder is asked for
    // only when that is missing or empty.
    QString home = environment.value(QStringLiteral("HOME"));
    if (home.isEmpty())
        home = QDir::homePath();
    // With HOME=/home/me and no XDG_CONFIG_HOME, the first call gives
    // /home/me/.config/ZARController.
    const auto own = [&](const char* variable, const char* fallback) {
        return QDir(BaseFolder(environment, QLatin1String(variable), home, QLatin1String(fallback)))
            .filePath(ProgramName);
    };
    TProgramFiles files;
    files.Layout = TFileLayout::Installed;
    const QString configFolder = own("XDG_CONFIG_HOME", ".config");
    files.IniFile = QDir(configFolder).filePath(ProgramName + ".ini");
    files.LogFolder = own("XDG_STATE_HOME", ".local/state");
    files.DataFolder = own("XDG_DATA_HOME", ".local/share");
    files.FirmwareFolder = QDir(files.DataFolder).filePath(QStringLiteral("Firmware"));
    files.NodeFile = files.DataFile(NodeFileName);
    files.OwnFolders = {configFolder, files.LogFolder, files.DataFolder};
    return files;
}

// Logs and firmware stay beside the program while the data goes to the working folder. The
// settings file is named after the executable, so a renamed copy has its own. OwnFolders stays
// empty: PrepareFolders then creates only the Firmware folder.
TProgramFiles PortableFiles(const QString& programFile, const QString& workingFolder) {
    const QFileInfo program(programFile);
    TProgramFiles files = TProgramFiles::InOneFolder(program.absolutePath());
    files.IniFile = program.dir().filePath(program.completeBaseName() + ".ini");
    files.DataFolder = workingFolder;
    files.NodeFile = files.DataFile(NodeFileName);
    return files;
}

QString WriteNewFile(const QString& path, const QByteArray& bytes) {
    TAtomicFile file(path);
    file.Write(std::string_view(bytes.constData(), size_t(bytes.size())));
    // An empty text from Commit means success, and this function passes that convention on to
    // PrepareFolders.
    const QString error = file.Commit();
    return error.isEmpty() ? QString() : QStringLiteral("Could not write %1: %2").arg(path, error);
}

} // namespace

QString TProgramFiles::DataFile(const QString& name) const {
    return QDir(DataFolder).filePath(name);
}

// Leaves Layout at Portable and OwnFolders empty; a caller with another layout sets them
// afterwards.
TProgramFiles TProgramFiles::InOneFolder(const QString& folder) {
    TProgramFiles files;
    files.IniFile = QDir(folder).filePath(ProgramName + ".ini");
    files.LogFolder = folder;
    files.FirmwareFolder = QDir(folder).filePath(QStringLiteral("Firmware"));
    files.DataFolder = folder;
    files.NodeFile = files.DataFile(NodeFileName);
    return files;
}

TProgramFiles ChooseProgramFiles(const QString& programFile, const QString& iniOption,
                                 const QProcessEnvironment& environment, const QString& workingFolder) {
    TProgramFiles files = IsInstalledLayout(QFileInfo(programFile).absolutePath())
                              ? InstalledFiles(environment)
                              : PortableFiles(programFile, workingFolder);
    if (!iniOption.isEmpty()) {
        // The folder of a settings file the user names is the user's, not ours to create.
        files.OwnFolders.removeAll(QFileInfo(files.IniFile).absolutePath());
        // A relative name counts from the working folder, an absolute one stands as it is. This
        // comes after removeAll, which needs the path being replaced.
        files.IniFile = QDir(workingFolder).absoluteFilePath(iniOption);
    }
    return files;
}

TProgramFiles ChooseProgramFiles(const QString& iniOption) {
    return ChooseProgramFiles(QCoreApplication::applicationFilePath(), iniOption,
                              QProcessEnvironment::systemEnvironment(), QDir::currentPath());
}

TProgramFiles ChooseServiceFiles(const QString& programFile, const QString& iniOption,
                                 const QProcessEnvironment& environment, const QString& workingFolder) {
    TProgramFiles files = ChooseProgramFiles(programFile, iniOption, environment, workingFolder);
    // Several state folders come separated by colons; the first is the service's own.
    const QString state =
        environment.value(QStringLiteral("STATE_DIRECTORY")).section(QLatin1Char(':'), 0, 0);
    // The settings file is the program's, whichever program serves.
    if (files.Layout == TFileLayout::Portable && iniOption.isEmpty())
        files.IniFile = QFileInfo(programFile).dir().filePath(ProgramName + ".ini");
    // Without a state folder, as when the service is started by hand, the program's own layout
    // stays.
    if (!QDir::isAbsolutePath(state))
        return files;
    const QString configFolder = QFileInfo(files.IniFile).absolutePath();
    // Asked before files is replaced below, which empties the list. A portable copy has no own
    // folders, so it gives false there.
    const bool ownConfigFolder = files.OwnFolders.contains(configFolder);
    const QString iniFile = files.IniFile;
    files = TProgramFiles::InOneFolder(QDir::cleanPath(state));
    files.Layout = TFileLayout::StateFolder;
    files.IniFile = iniFile;
    files.OwnFolders = {files.DataFolder};
    // The settings file stays outside the state folder, so its folder must still be created if it
    // was the program's own.
    if (ownConfigFolder)
        files.OwnFolders.prepend(configFolder);
    return files;
}

TProgramFiles ChooseServiceFiles(const QString& iniOption) {
    return ChooseServiceFiles(QCoreApplication::applicationFilePath(), iniOption,
                              QProcessEnvironment::systemEnvironment(), QDir::currentPath());
}

// Goes on after a failure, so one call reports every folder that could not be made.
QStringList PrepareFolders(const TProgramFiles& files) {
    QStringList problems;
    for (const QString& folder : files.OwnFolders)
        if (!QDir().mkpath(folder))
            problems << QStringLiteral("Could not create the folder %1").arg(folder);
    // An existing Firmware folder belongs to the user: nothing in it is replaced, nor is a deleted
    // README put back.
    if (QFileInfo::exists(files.FirmwareFolder))
        return problems;
    if (!QDir().mkpath(files.FirmwareFolder)) {
        problems << QStringLiteral("Could not create the folder %1").arg(files.FirmwareFolder);
        return problems;
    }
    const QDir firmware(files.FirmwareFolder);
    // Both files are written while the list is built, before the loop looks at either result, so a
    // failed README doesn't keep the table from being written.
    for (const QString& problem :
         {WriteNewFile(firmware.filePath(QStringLiteral("README.txt")), FirmwareReadme),
          WriteNewFile(firmware.filePath(FirmwareTableName), FirmwareTableHeader)})
        if (!problem.isEmpty())
            problems << problem;
    return problems;
}
