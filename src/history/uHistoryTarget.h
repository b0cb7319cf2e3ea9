#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class THistoryDriver { SQLite, PostgreSQL };

// "sqlite" or "postgresql" ("postgres" too), in any case; none for anything else.
std::optional<THistoryDriver> HistoryDriverNamed(std::string_view name);
std::string_view HistoryDriverName(THistoryDriver driver);

// A PostgreSQL server as the settings name it. The password is no part of it: it is kept in the
// keyring, or in PostgreSQL's own password file.
struct THistoryServer {
    std::string Host;
    uint16_t Port = 5432;
    std::string Database = "zarnet";
    std::string User; // empty: the name of the user running the program
    std::string SSLMode = "prefer";
    std::string CAFile; // the certificate authorities for verify-ca and verify-full
};

// Where a history is kept, and under which network name its rows are written.
struct THistoryTarget {
    THistoryDriver Driver = THistoryDriver::SQLite;
    std::string File; // SQLite
    THistoryServer Server;
    std::string Password; // empty: PostgreSQL's own ~/.pgpass or PGPASSFILE, if any
    std::string Network = "Zarnet";
};

THistoryTarget SQLiteHistory(const std::string& file);

// How messages name it: the file, or "postgresql://USER@HOST:PORT/DATABASE" (never a password).
std::string HistoryTargetText(const THistoryTarget& target);
// "HOST:PORT" of a server.
std::string HistoryServerText(const THistoryServer& server);

// A file name, or "postgresql://[USER@]HOST[:PORT][/DATABASE][?sslmode=M&sslrootcert=FILE]".
// "" when it is one, else why not.
std::string ParseHistoryLocation(const std::string& text, THistoryTarget& target);
