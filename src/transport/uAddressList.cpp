/*
 * Reads the text of an allow list into ranges and tests peers against them. Parse splits the text
 * and hands each entry except "*" to ParseRange, whose result goes into Ranges, or the entry into
 * Rejected when there is none. Allows then compares a peer with those ranges. Entries and peers
 * both shed the IPv6-mapped form first, so the two sides meet in the same protocol.
 */
#include "transport/uAddressList.h"

#include <algorithm>

namespace {

// ::ffff:0:0/96 holds the IPv4 addresses in IPv6 form.
constexpr int MappedPrefixLength = 96;

bool IsMappedIPv4(const QHostAddress& address) {
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    // Ten zero bytes, then two of 0xFF; the last four bytes are the IPv4 address itself and may
    // hold anything.
    return std::all_of(bytes.c, bytes.c + 10, [](quint8 byte) { return byte == 0; }) && bytes[10] == 0xFF &&
           bytes[11] == 0xFF;
}

QHostAddress Unmapped(const QHostAddress& address) {
    return IsMappedIPv4(address) ? QHostAddress(address.toIPv4Address()) : address;
}

bool IsDecimal(QStringView text, qsizetype maxDigits) {
    return !text.isEmpty() && text.size() <= maxDigits &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Exactly four decimal parts: the system's reader also takes "10" or "192.168.1" and reads them
// as addresses nobody meant (0.0.0.10, 192.168.0.1); a leading zero may mean octal to some tools.
std::optional<QHostAddress> ParseIPv4(QStringView text) {
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (QStringView part : parts) {
        // The size limit comes first, so toUInt cannot overflow and front() never meets an empty
        // part, as in "10..0.1".
        if (!IsDecimal(part, 3) || (part.size() > 1 && part.front() == u'0') || part.toUInt() > 255)
            return std::nullopt;
        value = value << 8 | part.toUInt();
    }
    return QHostAddress(value);
}

std::optional<QHostAddress> ParseAddress(QStringView text) {
    if (!text.contains(u':'))
        return ParseIPv4(text);
    QHostAddress address;
    if (!address.setAddress(text.toString()) || address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    return address;
}

} // namespace

// "ADDRESS" or "ADDRESS/PREFIX"; a bare address is a range of one.
std::optional<TAddressList::TRange> TAddressList::ParseRange(QStringView entry) {
    if (std::any_of(entry.begin(), entry.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    const qsizetype slash = entry.indexOf(u'/');
    const std::optional<QHostAddress> address = ParseAddress(slash < 0 ? entry : entry.left(slash));
    if (!address)
        return std::nullopt;
    const int bits = address->protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    int prefixLength = bits;
    if (slash >= 0) {
        const QStringView length = entry.mid(slash + 1);
        if (!IsDecimal(length, 3) || length.toInt() > bits)
            return std::nullopt;
        prefixLength = length.toInt();
    }
    if (IsMappedIPv4(*address) && prefixLength >= MappedPrefixLength)
        return TRange{Unmapped(*address), prefixLength - MappedPrefixLength};
    return TRange{*address, prefixLength};
}

TAddressList::TAddressList() {
    AllowLoopbackOnly();
}

void TAddressList::AllowLoopbackOnly() {
    Ranges = {{QHostAddress(QHostAddress::LocalHost), 8}, {QHostAddress(QHostAddress::LocalHostIPv6), 128}};
    Fallback = true;
}

QStringList TAddressList::SplitEntries(QStringView text) {
    QString separated = text.toString();
    separated.replace(u'\r', u',').replace(u'\n', u',');
    QStringList entries;
    for (const QString& part : separated.split(u',', Qt::SkipEmptyParts))
        if (const QString entry = part.trimmed(); !entry.isEmpty())
            entries.push_back(entry);
    return entries;
}

TAddressList TAddressList::Parse(QStringView text) {
    TAddressList list;
    // The constructor has put loopback in; left there, it would be allowed beside whatever the
    // text names.
    list.Ranges.clear();
    list.Fallback = false;
    for (const QString& entry : SplitEntries(text)) {
        if (entry == u"*")
            list.Everyone = true;
        else if (const std::optional<TRange> range = ParseRange(entry))
            list.Ranges.push_back(*range);
        else
            list.Rejected.push_back(entry);
    }
    // "*" needs no range, so it must not trigger the fallback. Rejected keeps its entries either
    // way.
    if (!list.Everyone && list.Ranges.empty())
        list.AllowLoopbackOnly();
    return list;
}

bool TAddressList::Allows(const QHostAddress& peer) const {
    if (Everyone)
        return true;
    const QHostAddress address = Unmapped(peer);
    return std::any_of(Ranges.begin(), Ranges.end(), [&](const TRange& range) {
        // An address of the other protocol is in no subnet, so IPv4 ranges never match a genuine
        // IPv6 peer.
        return address.isInSubnet(range.Network, range.PrefixLength);
    });
}
