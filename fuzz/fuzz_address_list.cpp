// The relay's allow list as the settings file or the dialog gives it: any text. Every entry is
// valid or named as malformed, the malformed ones change nothing, and a list without a valid
// entry allows loopback only.
#include "FuzzCheck.h"
#include "transport/uAddressList.h"

#include <QHostAddress>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

const std::array<QHostAddress, 6> Probes = {QHostAddress("127.0.0.1"), QHostAddress("::1"),
                                            QHostAddress("10.1.2.3"),  QHostAddress("8.8.8.8"),
                                            QHostAddress("fe80::1"),   QHostAddress("2001:db8::1")};

// A range holds its own address, and the mapped form of an IPv4 address counts as the address;
// a range wider than the mapped block is about IPv6 peers only.
void CheckEntryAlone(const QString& entry) {
    const TAddressList alone = TAddressList::Parse(entry);
    FUZZ_CHECK(alone.Malformed().isEmpty() && !alone.IsLoopbackFallback(), "\"%s\" valid only in company",
               qPrintable(entry));
    if (entry == u"*")
        return;
    const QHostAddress own(entry.section(u'/', 0, 0));
    bool mappedNotation = false;
    own.toIPv4Address(&mappedNotation);
    mappedNotation = mappedNotation && own.protocol() == QAbstractSocket::IPv6Protocol;
    const bool wide = entry.contains(u'/') && entry.section(u'/', 1).toInt() < 96;
    if (!(mappedNotation && wide))
        FUZZ_CHECK(alone.Allows(own), "\"%s\" refuses its own address", qPrintable(entry));
    if (own.protocol() == QAbstractSocket::IPv4Protocol)
        FUZZ_CHECK(alone.Allows(QHostAddress("::ffff:" + own.toString())), "\"%s\" refuses its mapped form",
                   qPrintable(entry));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TAddressList list = TAddressList::Parse(text);
    QStringList valid = TAddressList::SplitEntries(text);
    for (const QString& entry : list.Malformed())
        FUZZ_CHECK(valid.removeOne(entry), "malformed \"%s\" is no entry", qPrintable(entry));
    FUZZ_CHECK(list.IsLoopbackFallback() == valid.isEmpty(), "fallback %d with %lld valid entries",
               int(list.IsLoopbackFallback()), static_cast<long long>(valid.size()));
    for (const QString& entry : valid)
        CheckEntryAlone(entry);

    const TAddressList cleaned = TAddressList::Parse(valid.join(u','));
    for (const QHostAddress& peer : Probes)
        FUZZ_CHECK(list.Allows(peer) == cleaned.Allows(peer), "malformed entries change %s",
                   qPrintable(peer.toString()));
    if (list.IsLoopbackFallback())
        FUZZ_CHECK(list.Allows(Probes[0]) && list.Allows(Probes[1]) && !list.Allows(Probes[2]),
                   "the fallback is not loopback only");
    return 0;
}
