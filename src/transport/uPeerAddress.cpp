/*
 * Decides whether a host and port are worth a connection attempt, by their form alone and without
 * a lookup. The first problem found is returned as text.
 */
#include "transport/uPeerAddress.h"

#include <QByteArrayList>
#include <QHostAddress>
#include <QUrl>
#include <algorithm>

namespace {

constexpr qsizetype MaxNameLength = 253;
constexpr qsizetype MaxLabelLength = 63;

bool IsLabel(const QByteArray& label) {
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    };
    return !label.isEmpty() && label.size() <= MaxLabelLength && !label.startsWith('-') &&
           !label.endsWith('-') && std::all_of(label.begin(), label.end(), allowed);
}

// A name as the resolver takes it; international names in their ASCII form. A last label of
// digits only is an IP address gone wrong, not a name.
bool IsHostName(const QString& host) {
    QByteArray name = QUrl::toAce(host);
    // One final dot marks a fully qualified name and is dropped; a second would leave an empty
    // label, which fails.
    if (name.endsWith('.'))
        name.chop(1);
    if (name.isEmpty() || name.size() > MaxNameLength)
        return false;
    const QByteArrayList labels = name.split('.');
    const QByteArray& last = labels.back();
    const bool numeric = std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
    return !numeric && std::all_of(labels.begin(), labels.end(), IsLabel);
}

} // namespace

std::string CheckPeerAddress(const std::string& host, uint16_t port) {
    const QString text = QString::fromStdString(host);
    if (text.trimmed().isEmpty())
        return "no host name or address set";
    // The address test comes first, since an IPv6 address such as "::1" has colons that no label
    // may hold.
    if (QHostAddress(text).isNull() && !IsHostName(text))
        return "\"" + host + "\" is not a host name or IP address";
    if (port == 0)
        return "port 0 is no port to connect to";
    return {};
}
