/*
 * Turns the text that names a history into a THistoryTarget, and a target back into text for
 * messages. ParseHistoryLocation goes by the prefix: a server address passes on to
 * ParseServerAddress, other text is a file name. Parts the address leaves out keep what the target
 * held, except the user name, which becomes empty. Errors come back as text, with "" for success.
 */
#include "history/uHistoryTarget.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cctype>

std::optional<THistoryDriver> HistoryDriverNamed(std::string_view name) {
    std::string lower(name);
    // tolower is defined only for the values of an unsigned char and EOF, so a negative char is
    // converted first.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "sqlite")
        return THistoryDriver::SQLite;
    if (lower == "postgresql" || lower == "postgres")
        return THistoryDriver::PostgreSQL;
    return std::nullopt;
}

std::string_view HistoryDriverName(THistoryDriver driver) {
    return driver == THistoryDriver::SQLite ? "sqlite" : "postgresql";
}

THistoryTarget SQLiteHistory(const std::string& file) {
    THistoryTarget target;
    target.File = file;
    return target;
}

std::string HistoryServerText(const THistoryServer& server) {
    return server.Host + ":" + std::to_string(server.Port);
}

std::string HistoryTargetText(const THistoryTarget& target) {
    if (target.Driver == THistoryDriver::SQLite)
        return target.File;
    const THistoryServer& s = target.Server;
    return "postgresql://" + (s.User.empty() ? std::string() : s.User + "@") + HistoryServerText(s) + "/" +
           s.Database;
}

namespace {

// Fields are filled as the parts are read, so after an error the server may be half changed.
std::string ParseServerAddress(const QString& text, THistoryServer& server) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return "not a server address: " + text.toStdString();
    if (!url.password().isEmpty())
        return "a password does not belong in the address, where every user of the computer can read it: "
               "keep it in ~/.pgpass or the file PGPASSFILE names";
    server.Host = url.host().toStdString();
    server.User = url.userName().toStdString();
    // Without a port in the address, the one already in server stays, 5432 by default.
    server.Port = static_cast<uint16_t>(url.port(server.Port));
    // "/history" gives "history"; "/" or no path keeps the database already set.
    if (const QString database = url.path().mid(1); !database.isEmpty())
        server.Database = database.toStdString();
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("sslmode"))
            server.SSLMode = value.toStdString();
        else if (key == QLatin1String("sslrootcert"))
            server.CAFile = value.toStdString();
        else
            return "unknown parameter \"" + key.toStdString() + "\" (sslmode and sslrootcert are known)";
    }
    return {};
}

} // namespace

std::string ParseHistoryLocation(const std::string& text, THistoryTarget& target) {
    const QString location = QString::fromStdString(text);
    if (!location.startsWith(QLatin1String("postgresql://")) &&
        !location.startsWith(QLatin1String("postgres://"))) {
        // Empty text ends here too, so this branch cannot fail.
        target.Driver = THistoryDriver::SQLite;
        target.File = text;
        return {};
    }
    target.Driver = THistoryDriver::PostgreSQL;
    return ParseServerAddress(location, target.Server);
}
