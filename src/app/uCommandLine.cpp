/*
 * Turns the argument list into TProgramOptions and supplies the help and version texts.
 * AsksForHelpOrVersion is a quick scan that can run before the toolkit starts, while
 * ParseProgramOptions walks the list in order and stops at the first error. Both use the same two
 * helpers, so they agree on the spellings of help and version.
 */
#include "app/uCommandLine.h"

#include "app/uVersionInfo.h"

#include <algorithm>

namespace {

bool IsHelp(const QString& argument) {
    return argument == "--help" || argument == "-h";
}
bool IsVersion(const QString& argument) {
    return argument == "--version" || argument == "-v";
}

} // namespace

bool AsksForHelpOrVersion(const QStringList& arguments) {
    // The min keeps the start within the list when it is empty, where skipping the program name
    // would step past the end.
    return std::any_of(arguments.begin() + std::min<qsizetype>(1, arguments.size()), arguments.end(),
                       [](const QString& argument) { return IsHelp(argument) || IsVersion(argument); });
}

TProgramOptions ParseProgramOptions(const QStringList& arguments) {
    TProgramOptions options;
    // Returns a copy of the options with the error filled in, so a caller must look at Action
    // before using the other fields.
    auto fail = [&options](const QString& text) {
        options.Action = TProgramOptions::TAction::Error;
        options.Text = text;
        return options;
    };
    // Later arguments override earlier ones: with two --ini options the last file name is used.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (IsHelp(argument)) {
            options.Action = TProgramOptions::TAction::Help;
        } else if (IsVersion(argument)) {
            options.Action = TProgramOptions::TAction::Version;
        } else if (argument == "--connect") {
            options.Connect = true;
        } else if (argument == "--ini" || argument.startsWith("--ini=")) {
            // The separate form takes the next argument and moves i past it, so the name is not
            // parsed as an option. The joined form drops the six characters of "--ini=", so
            // "--ini=my.ini" gives "my.ini".
            options.IniFile = argument == "--ini" ? (i + 1 < arguments.size() ? arguments[++i] : QString())
                                                  : argument.mid(6);
            // Catches both "--ini" as the last argument and "--ini=" with nothing after it.
            if (options.IniFile.isEmpty())
                return fail(QStringLiteral("--ini needs the name of a settings file"));
        } else {
            return fail(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    return options;
}

// Written by hand, so a new option in ParseProgramOptions needs its line here too.
QString ProgramHelpText() {
    return QStringLiteral("Usage: ZARController [options]\n"
                          "A controller and traffic monitor for a Zarnet network.\n"
                          "\n"
                          "Options:\n"
                          "  --ini FILE     use this settings file instead of the one beside the program\n"
                          "  --connect      connect to the configured gateway once the window is up\n"
                          "  -h, --help     show this help\n"
                          "  -v, --version  show the version\n");
}

QString ProgramVersionText() {
    TVersionInfo version;
    version.Load();
    return QStringLiteral("ZARController %1").arg(QString::fromStdString(version.BuildText));
}
