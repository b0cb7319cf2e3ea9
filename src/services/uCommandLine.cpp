#include "services/uCommandLine.h"

#include "core/uCommandLineText.h"
#include "services/uVersionInfo.h"

#include <algorithm>
#include <iterator>

namespace {

bool IsHelp(const QString& argument) {
    return argument == "--help" || argument == "-h";
}
bool IsVersion(const QString& argument) {
    return argument == "--version" || argument == "-v";
}

// What the toolkit and its X11 platform read from the command line, with one dash or two.
constexpr const char* ToolkitOptionsWithValue[] = {"platform",
                                                   "platformpluginpath",
                                                   "platformtheme",
                                                   "plugin",
                                                   "qwindowgeometry",
                                                   "qwindowicon",
                                                   "qwindowtitle",
                                                   "geometry",
                                                   "title",
                                                   "icon",
                                                   "session",
                                                   "style",
                                                   "stylesheet",
                                                   "display",
                                                   "name",
                                                   "visual"};
constexpr const char* ToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

bool Lists(const auto& names, const QString& name) {
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const char* listed) { return name == listed; });
}

// How many arguments a toolkit option starting here takes: 0 when it is none of the toolkit's,
// 1 for a flag or "-style=NAME", 2 for an option and its value.
int ToolkitArguments(const QString& argument) {
    if (!argument.startsWith('-'))
        return 0;
    const QString option = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const QString name = option.section('=', 0, 0);
    if (Lists(ToolkitFlags, name))
        return 1;
    if (Lists(ToolkitOptionsWithValue, name))
        return name == option ? 2 : 1;
    return 0;
}

} // namespace

TProgramOptions ParseProgramOptions(const QStringList& arguments) {
    TProgramOptions options;
    auto fail = [&options](const QString& text) {
        options.Action = TProgramOptions::TAction::Error;
        options.Text = text;
        return options;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (IsHelp(argument)) {
            options.Action = TProgramOptions::TAction::Help;
        } else if (IsVersion(argument)) {
            options.Action = TProgramOptions::TAction::Version;
        } else if (argument == "--connect") {
            options.Connect = true;
        } else if (argument == "--ini" || argument.startsWith("--ini=")) {
            options.IniFile = argument == "--ini" ? (i + 1 < arguments.size() ? arguments[++i] : QString())
                                                  : argument.mid(6);
            if (options.IniFile.isEmpty())
                return fail(QStringLiteral("--ini needs the name of a settings file"));
        } else if (const int toolkitArguments = ToolkitArguments(argument); toolkitArguments > 0) {
            i += toolkitArguments - 1;
        } else if (argument.startsWith('-') && argument != "-") {
            return fail(QString::fromStdString(UnknownOptionText(argument.toStdString())));
        } else {
            return fail(QString::fromStdString(UnexpectedArgumentText(argument.toStdString())));
        }
    }
    return options;
}

QString ProgramHelpText() {
    return QStringLiteral("Usage: ZARController [options]\n"
                          "A controller and traffic monitor for a Zarnet network.\n"
                          "\n"
                          "Options:\n"
                          "  --ini FILE     use this settings file instead of the usual one\n"
                          "  --connect      connect to the configured gateway once the window is up\n"
                          "  -h, --help     show this help\n"
                          "  -v, --version  show the version\n");
}

QString ProgramVersionText() {
    return QString::fromStdString(VersionOptionText("ZARController"));
}

QString ProgramErrorText(const QString& problem) {
    return QString::fromStdString(CommandLineErrorText("ZARController", problem.toStdString()));
}
