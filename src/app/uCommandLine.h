#pragma once

#include <QString>
#include <QStringList>

// What the desktop program is asked to do by its command line.
struct TProgramOptions {
    enum class TAction { Run, Help, Version, Error };
    TAction Action = TAction::Run;
    QString IniFile; // empty: the settings file beside the program
    bool Connect = false;
    QString Text; // what is wrong, for TAction::Error
};

// Reads the arguments (the first is the program itself) that the widget toolkit left.
TProgramOptions ParseProgramOptions(const QStringList& arguments);
// True when --help or --version stands anywhere: these are answered before any window exists.
bool AsksForHelpOrVersion(const QStringList& arguments);
QString ProgramHelpText();
QString ProgramVersionText();
