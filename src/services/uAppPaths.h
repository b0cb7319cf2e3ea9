#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Two ways the program lives on a machine. An installed copy (its folder is a "bin" with
// "../share/ZARController" beside it) may not write where it lies, so it keeps each user's files
// in the XDG folders; any other copy (a build tree, an unpacked folder) keeps them beside itself,
// the data in the working folder. A service systemd gives a state folder keeps them there.
enum class TFileLayout { Portable, Installed, StateFolder };

// Where the program keeps its files; start-up decides once and everything else asks.
struct TProgramFiles {
    TFileLayout Layout = TFileLayout::Portable;
    QString IniFile;
    QString LogFolder;
    QString FirmwareFolder;
    QString DataFolder; // the node file and the other files that keep the network between runs
    QString NodeFile;
    // The per-user folders an installed copy creates when they are missing.
    QStringList OwnFolders;

    // A file that keeps the network between runs, beside the node file.
    QString DataFile(const QString& name) const;
    // Every file in one folder, as a copy run from its own folder has them.
    static TProgramFiles InOneFolder(const QString& folder);
};

// The files of the program at `programFile`; `iniOption` (--ini, relative to the working folder)
// names the settings file when it is not empty.
TProgramFiles ChooseProgramFiles(const QString& programFile, const QString& iniOption,
                                 const QProcessEnvironment& environment, const QString& workingFolder);
// The files of this process.
TProgramFiles ChooseProgramFiles(const QString& iniOption);
// The files of `zarnet serve`: the settings file as the program has it, everything else in the
// state folder systemd made for the service ($STATE_DIRECTORY, its first entry) when there is one.
TProgramFiles ChooseServiceFiles(const QString& programFile, const QString& iniOption,
                                 const QProcessEnvironment& environment, const QString& workingFolder);
TProgramFiles ChooseServiceFiles(const QString& iniOption);

// Creates what a copy needs on its first run: an installed copy its own folders, and any copy a
// Firmware folder with a README of its format and an empty table. Gives one text per failure.
QStringList PrepareFolders(const TProgramFiles& files);
