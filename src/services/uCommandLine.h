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

// Reads the whole command line (the first argument is the program itself) before the widget
// toolkit starts, so a bad option is told without a display. The toolkit's own options
// (-platform NAME, -style NAME, -reverse ...) are passed over: the toolkit takes them itself.
TProgramOptions ParseProgramOptions(const QStringList& arguments);
QString ProgramHelpText();
QString ProgramVersionText();
// What standard error tells of a command line that cannot be taken.
QString ProgramErrorText(const QString& problem);
