#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

// Which peers may connect: single addresses and CIDR ranges, IPv4 and IPv6, or "*" for every
// address. An IPv4 address in its IPv6-mapped form (::ffff:a.b.c.d) counts as that IPv4 address,
// in a peer as in an entry; an IPv6 range wider than the mapped block (::/0) holds IPv6 peers only.
// A list without one valid entry allows loopback only, never everyone.
class TAddressList {
public:
    // Loopback only.
    TAddressList();

    // Entries are separated by commas or line breaks, blanks around them do not count and empty
    // ones are skipped. An entry that is no address or range is ignored and kept in Malformed.
    static TAddressList Parse(QStringView text);
    static QStringList SplitEntries(QStringView text);

    bool Allows(const QHostAddress& peer) const;
    bool AllowsEveryone() const { return Everyone; }
    // No entry was valid, so only loopback is allowed.
    bool IsLoopbackFallback() const { return Fallback; }
    const QStringList& Malformed() const { return Rejected; }

private:
    struct TRange {
        QHostAddress Network;
        int PrefixLength;
    };

    static std::optional<TRange> ParseRange(QStringView entry);
    void AllowLoopbackOnly();

    std::vector<TRange> Ranges;
    QStringList Rejected;
    bool Everyone = false;
    bool Fallback = false;
};
