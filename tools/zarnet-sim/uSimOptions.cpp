/*
 * Turns the simulator's arguments into an action, the options to run with and a text to show. Qt's
 * parser splits the arguments first; the readers here then check the values and store them, and
 * the first refused value ends the reading with its error text. An empty error text means success,
 * and an option that was not given leaves its default in place. After an error the options may be
 * half filled, so a caller has to look at the action before it uses them.
 */
#include "uSimOptions.h"

#include "core/uCommandLineText.h"
#include "transport/uMQTTTopics.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// Both ends are accepted values.
struct TRange {
    double Min;
    double Max;
};

// A number option within a range; the error text names the option.
bool ReadNumber(const QCommandLineParser& parser, const QString& name, TRange range, double& value,
                QString& error) {
    // An absent option is a success that leaves `value` alone. That is how Rate and
    // DisconnectAfter keep their default 0, which the ranges given for these options would refuse.
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const double read = parser.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(read) || read < range.Min || read > range.Max) {
        // The user's text goes in last, because a further arg() would fill in a "%1" typed by the
        // user.
        error = QStringLiteral("--%1 needs a number from %2 to %3, not \"%4\"")
                    .arg(name)
                    .arg(range.Min)
                    .arg(range.Max)
                    .arg(parser.value(name));
        return false;
    }
    value = read;
    return true;
}

// "[HOST:]PORT" of the option; HOST is an IP address or "localhost".
bool ReadAddress(const QString& option, const QString& text, TSimOptions& options, QString& error) {
    // The last colon separates the port, so an IPv6 host keeps its own colons: "[::1]:5003" gives
    // the host "[::1]" and the port "5003". Without a colon the whole text is the port.
    const qsizetype colon = text.lastIndexOf(':');
    const QString host = colon < 0 ? QString() : text.left(colon);
    const QString port = colon < 0 ? text : text.mid(colon + 1);
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // The port is read wider than 16 bits so that the range can be checked before the cast; 70000
    // would otherwise become 4464.
    if (!ok || number > 65535) {
        error = QStringLiteral("--%1 needs [HOST:]PORT with a port from 0 to 65535, not \"%2\"")
                    .arg(option, text);
        return false;
    }
    options.Port = static_cast<quint16>(number);
    // "5003" and ":5003" both end here and keep the host already in the options, by default the
    // local one.
    if (host.isEmpty())
        return true;
    // The brackets are taken off as a pair, since setAddress expects the bare address.
    const QString bare = host.startsWith('[') && host.endsWith(']') ? host.mid(1, host.size() - 2) : host;
    // setAddress reads literal addresses and resolves no names, so the one permitted name is
    // translated here, to 127.0.0.1.
    if (bare == QLatin1String("localhost")) {
        options.Host = QHostAddress(QHostAddress::LocalHost);
    } else if (!options.Host.setAddress(bare)) {
        error = QStringLiteral("--%1 needs an IP address or localhost as HOST, not \"%2\"").arg(option, host);
        return false;
    }
    return true;
}

// Seconds of --silence: a finite number, at least `least`.
std::optional<double> ReadSeconds(const QString& text, double least) {
    // Text that is no number, an infinite value and one below `least` all give the same empty
    // result; the caller words the error.
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) && value >= least ? std::optional(value) : std::nullopt;
}

// "NODE@SECONDS[+SECONDS]": the node falls silent after the first time and is back after the second.
bool ReadSilence(const QString& text, TSimOptions& options, QString& error) {
    // The first time may not contain a plus sign, so the first plus after the "@" starts the
    // duration. "7@30+10" gives node 7, silent after 30 s for 10 s; "7@30" has no third group;
    // "7@30+" does not match at all.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})@([^+]+)(?:\\+(.+))?$"));
    const QRegularExpressionMatch match = form.match(text);
    // Without a match the captures are empty, the node reads as 0 and the times as missing, so it
    // is enough to test for the match further down.
    const uint node = match.captured(1).toUInt();
    const bool comesBack = match.hasCaptured(3);
    const std::optional<double> after = ReadSeconds(match.captured(2), 0);
    // A duration has to be at least a millisecond, while the start may be 0, the moment the
    // network is switched on.
    const std::optional<double> duration = comesBack ? ReadSeconds(match.captured(3), 0.001) : std::nullopt;
    // Three digits still allow 0 and 255 to 999, so the node's range is checked here. A missing
    // duration is an error just when a plus sign announced one.
    if (!match.hasMatch() || node < 1 || node > 254 || !after || (comesBack && !duration)) {
        error =
            QStringLiteral("--silence needs NODE@SECONDS[+SECONDS] with a node from 1 to 254 and times in "
                           "seconds, not \"%1\"")
                .arg(text);
        return false;
    }
    // The option may be repeated: entries are appended in the order given, and two for the same
    // node are both kept.
    options.Silences.push_back({static_cast<uint8_t>(node), {*after, duration}});
    return true;
}

// An unknown option as the user wrote it: the parser names it without its dashes and value.
std::string AsWritten(const QStringList& arguments, const QString& name) {
    // Both spellings are tried on each argument, alone and with "=value" behind it: for the name
    // "bogus", the argument "-bogus=3" gives "-bogus".
    for (const QString& argument : arguments)
        for (const QString& dashes : {QStringLiteral("--"), QStringLiteral("-")})
            if (argument == dashes + name || argument.startsWith(dashes + name + '='))
                return (dashes + name).toStdString();
    // Reached when no argument has the expected form; the usual two dashes are then assumed.
    return "--" + name.toStdString();
}

// Returns the first error found, or an empty text. The order of the checks therefore decides which
// of several mistakes the user is told about.
QString ReadOptions(const QCommandLineParser& parser, TSimOptions& options) {
    QString error;
    if (!parser.positionalArguments().isEmpty())
        return QString::fromStdString(
            UnexpectedArgumentText(parser.positionalArguments().first().toStdString()));
    const QStringList links = {"tcp", "pty", "mqtt"};
    // Counts which of the links were named, not how often: giving --tcp twice counts once.
    const auto chosen =
        std::count_if(links.begin(), links.end(), [&](const QString& link) { return parser.isSet(link); });
    if (chosen > 1)
        return QStringLiteral("--tcp, --pty and --mqtt exclude each other");
    if (parser.isSet("pty"))
        options.Link = TSimOptions::TLink::Pty;
    if (parser.isSet("mqtt"))
        options.Link = TSimOptions::TLink::Mqtt;
    // --pty takes no address. As the links exclude each other, at most one pass writes Host and
    // Port, which serve as the listening address or as the broker's, depending on the link.
    for (const QString& link : {QStringLiteral("tcp"), QStringLiteral("mqtt")})
        if (parser.isSet(link) && !ReadAddress(link, parser.value(link), options, error))
            return error;
    // The parser supplies its declared defaults when these are not given. The prefixes are checked
    // for every link, so a bad one is an error even without --mqtt.
    options.MqttOut = parser.value("mqtt-out");
    options.MqttIn = parser.value("mqtt-in");
    for (const QString& prefix : {options.MqttOut, options.MqttIn})
        if (const std::string why = CheckTopicPrefix(prefix.toStdString()); !why.empty())
            return QString::fromStdString(why);
    options.NetworkFile = parser.value("network");
    options.DebugLog = parser.isSet("debug-log");
    options.Split = parser.isSet("split");
    // The seed is read as a double to share ReadNumber; a double holds each whole number up to the
    // limit 4294967295 exactly.
    double seed = 0;
    // The chain stops at the first failure, so `error` keeps that option's text. The lower bound
    // of --rate also keeps the later division by it away from zero, and the upper bound of
    // --disconnect-after gives 1e9 ms, which still fits the timer's int.
    if (!ReadNumber(parser, "rate", {0.01, 10000}, options.Rate, error) ||
        !ReadNumber(parser, "time-scale", {0.01, 1000}, options.TimeScale, error) ||
        !ReadNumber(parser, "garbage", {0, 1}, options.Garbage, error) ||
        !ReadNumber(parser, "disconnect-after", {0.001, 1e6}, options.DisconnectAfter, error) ||
        !ReadNumber(parser, "seed", {0, 4294967295.0}, seed, error))
        return error;
    for (const QString& silence : parser.values("silence"))
        if (!ReadSilence(silence, options, error))
            return error;
    // Seed stays empty without the option, so the caller can tell "not given" from a seed of 0.
    if (parser.isSet("seed")) {
        // The range check lets fractions through; 1.5 is refused here instead of being cut to 1 by
        // the cast.
        if (seed != std::floor(seed))
            return QStringLiteral("--seed needs a whole number, not \"%1\"").arg(parser.value("seed"));
        options.Seed = static_cast<uint32_t>(seed);
    }
    return {};
}

} // namespace

// Uses parse(), which reports back, and not process(), which would print and end the program
// itself. The caller decides what to do with the action and text.
TSimCommandLine ParseSimCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // "-bogus" is one unknown option, as the other programs see it, not six letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        "A simulated Zarnet network: a gateway with nodes behind it, speaking the gateway line protocol\n"
        "to one controller over TCP, a pseudo-terminal or an MQTT broker.");
    // ReadOptions looks these names up as strings, so a name changed here must change there too:
    // Qt treats a name it does not know as not set.
    parser.addOptions({
        {"tcp", "Serve one controller as a TCP server (default 127.0.0.1:5003; port 0 picks a free one).",
         "[HOST:]PORT"},
        {"pty", "Open a pseudo-terminal and print the device the controller should open."},
        {"mqtt",
         "Play the gateway over the MQTT broker at this address: lines \"N;S;C;A;T;P\" to the controller "
         "are published as P on OUT/N/S/C/A/T, messages on IN/N/S/C/A/T are lines from it. Over MQTT a "
         "message carries a whole line, so --split changes nothing.",
         "[HOST:]PORT"},
        {"mqtt-out", "Topic prefix OUT of the gateway's lines (default zarnet-out).", "PREFIX", "zarnet-out"},
        {"mqtt-in", "Topic prefix IN of the controller's lines (default zarnet-in).", "PREFIX", "zarnet-in"},
        {"network", "Simulate the network described in this JSON file instead of the built-in one.", "FILE"},
        {"debug-log", "Also send the gateway's transport trace as log messages."},
        {"rate", "Periodic reports at about this many lines per second in all.", "LINES_PER_S"},
        {"time-scale", "Run the simulated clock this many times faster than real time.", "X"},
        {"seed", "Seed of the random numbers, for a repeatable run.", "N"},
        {"split", "Cut lines at random byte boundaries (a fault for tests)."},
        {"garbage", "Send this share (0 to 1) of malformed lines among the good ones.", "P"},
        {"silence",
         "Node NODE falls silent SECONDS after the network is switched on: nothing it sends is heard and "
         "nothing reaches it; with +SECONDS it is back after that long. May be given for several nodes.",
         "NODE@SECONDS[+SECONDS]"},
        {"disconnect-after",
         "Drop the controller's connection after this many seconds (over MQTT: leave the broker for a "
         "second).",
         "SECONDS"},
    });
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption version({"v", "version"}, "Show the version.");
    parser.addOption(help);
    parser.addOption(version);

    TSimCommandLine result;
    if (!parser.parse(arguments)) {
        result.Action = TSimCommandLine::TAction::Error;
        // An unknown option gets the wording shared with the other programs; other parse errors,
        // such as a missing value, keep Qt's text.
        result.Text = parser.unknownOptionNames().isEmpty()
                          ? parser.errorText()
                          : QString::fromStdString(
                                UnknownOptionText(AsWritten(arguments, parser.unknownOptionNames().first())));
    } else if (parser.isSet(help)) {
        // Help and version come before ReadOptions, so they work even beside a value it would
        // refuse. An unknown option has already failed above.
        result.Action = TSimCommandLine::TAction::Help;
        result.Text = parser.helpText();
    } else if (parser.isSet(version)) {
        result.Action = TSimCommandLine::TAction::Version;
        result.Text = QString::fromStdString(VersionOptionText("zarnet-sim"));
    } else if (const QString error = ReadOptions(parser, result.Options); !error.isEmpty()) {
        result.Action = TSimCommandLine::TAction::Error;
        result.Text = error;
    }
    return result;
}
