/*
 * Checks which peer addresses an address list lets through and which of its entries it reports as
 * malformed. Two tables drive most of the work: one pairs a list and a peer with the verdict, the
 * other pairs a list with the entries that must be reported and with whether the loopback fallback
 * is in force. Every row runs as its own test and parses its list afresh from text, so no state
 * passes from one row to the next. The two plain tests at the end cover a list that was never
 * parsed and the splitting of text into entries.
 */
#include "transport/uAddressList.h"

#include <gtest/gtest.h>

namespace {

// The program's default list.
const QString Default =
    "127.0.0.0/8, ::1, 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, fc00::/7, fe80::/10";

struct TPeerCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits and underscores.
    const char* Name;
    QString List;
    const char* Peer;
    bool Allowed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const TPeerCase& c, std::ostream* out) {
    *out << c.Peer << " against \"" << c.List.toStdString() << '"';
}

class AddressListPeers : public ::testing::TestWithParam<TPeerCase> {};

// The list goes through the parser and the peer through QHostAddress, so a row tests reading and
// matching together. A wrong verdict can come from either side.
TEST_P(AddressListPeers, AllowsExactlyTheListedAddresses) {
    const TAddressList list = TAddressList::Parse(GetParam().List);
    EXPECT_EQ(list.Allows(QHostAddress(QString(GetParam().Peer))), GetParam().Allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressListPeers,
    ::testing::Values(
        // The default: loopback, private and link-local, nothing public.
        TPeerCase{"DefaultLoopback", Default, "127.0.0.1", true},
        TPeerCase{"DefaultLoopbackTop", Default, "127.255.255.254", true},
        TPeerCase{"DefaultTenNet", Default, "10.200.3.4", true},
        TPeerCase{"Default172First", Default, "172.16.0.0", true},
        TPeerCase{"Default172Last", Default, "172.31.255.255", true},
        TPeerCase{"Default172Below", Default, "172.15.255.255", false},
        TPeerCase{"Default172Above", Default, "172.32.0.0", false},
        TPeerCase{"Default192168", Default, "192.168.1.20", true},
        TPeerCase{"Default192169", Default, "192.169.0.1", false},
        TPeerCase{"DefaultLinkLocal", Default, "169.254.7.7", true},
        TPeerCase{"DefaultPublicV4", Default, "8.8.8.8", false},
        TPeerCase{"DefaultLoopbackV6", Default, "::1", true},
        TPeerCase{"DefaultNotLoopbackV6", Default, "::2", false},
        TPeerCase{"DefaultUniqueLocalFc", Default, "fc00::1", true},
        TPeerCase{"DefaultUniqueLocalFd", Default, "fdff:ffff::1", true},
        TPeerCase{"DefaultBelowUniqueLocal", Default, "fbff::1", false},
        TPeerCase{"DefaultLinkLocalV6", Default, "fe80::1%1", true},
        TPeerCase{"DefaultLinkLocalV6Last", Default, "febf:ffff::1", true},
        TPeerCase{"DefaultSiteLocalV6", Default, "fec0::1", false},
        TPeerCase{"DefaultPublicV6", Default, "2001:db8::1", false},
        TPeerCase{"DefaultMappedPrivate", Default, "::ffff:192.168.1.1", true},
        TPeerCase{"DefaultMappedLoopback", Default, "::ffff:127.0.0.1", true},
        TPeerCase{"DefaultMappedPublic", Default, "::ffff:8.8.8.8", false},
        // CIDR edges and single addresses.
        TPeerCase{"TenNetExcludesLoopback", "10.0.0.0/8", "127.0.0.1", false},
        TPeerCase{"TenNetLast", "10.0.0.0/8", "10.255.255.255", true},
        TPeerCase{"TenNetNext", "10.0.0.0/8", "11.0.0.0", false},
        TPeerCase{"HostBitsAreMasked", "10.1.2.3/8", "10.9.9.9", true},
        TPeerCase{"SingleAddress", "192.168.1.7", "192.168.1.7", true},
        TPeerCase{"SingleAddressNeighbour", "192.168.1.7", "192.168.1.8", false},
        TPeerCase{"SlashThirtyTwo", "192.168.1.7/32", "192.168.1.7", true},
        TPeerCase{"SlashThirtyOneEdge", "192.168.1.6/31", "192.168.1.7", true},
        TPeerCase{"SlashThirtyOneOutside", "192.168.1.6/31", "192.168.1.8", false},
        TPeerCase{"AllOfIPv4", "0.0.0.0/0", "203.0.113.9", true},
        TPeerCase{"AllOfIPv4IsNoIPv6", "0.0.0.0/0", "2001:db8::1", false},
        TPeerCase{"V6Range", "2001:db8::/32", "2001:db8:ffff::1", true},
        TPeerCase{"V6RangeOutside", "2001:db8::/32", "2001:db9::1", false},
        TPeerCase{"V6Single", "2001:db8::5", "2001:db8::5", true},
        // IPv4-mapped IPv6, in the peer and in the list.
        TPeerCase{"MappedPeerMatchesV4Entry", "1.2.3.4", "::ffff:1.2.3.4", true},
        TPeerCase{"MappedPeerNeighbour", "1.2.3.4", "::ffff:1.2.3.5", false},
        TPeerCase{"MappedEntryMatchesV4Peer", "::ffff:1.2.3.4", "1.2.3.4", true},
        TPeerCase{"MappedRangeMatchesV4Peer", "::ffff:10.0.0.0/104", "10.4.5.6", true},
        TPeerCase{"MappedRangeOutside", "::ffff:10.0.0.0/104", "11.0.0.1", false},
        TPeerCase{"CompatibleFormIsNotMapped", "1.2.3.4", "::1.2.3.4", false},
        // Everyone, separators and blanks.
        TPeerCase{"StarAllowsPublicV4", "*", "8.8.8.8", true},
        TPeerCase{"StarAllowsPublicV6", "*", "2001:db8::1", true},
        TPeerCase{"StarBesideOthers", "10.0.0.0/8, *", "8.8.4.4", true},
        TPeerCase{"LineBreaksSeparate", "10.0.0.0/8\n192.168.0.0/16", "192.168.3.3", true},
        TPeerCase{"BlanksAroundEntries", "  10.0.0.0/8 ,  192.168.0.0/16  ", "10.0.0.1", true},
        // What remains when entries are bad.
        TPeerCase{"ValidEntriesStillApply", "bogus, 10.0.0.0/8", "10.0.0.1", true},
        TPeerCase{"NoLoopbackBesideAValidEntry", "bogus, 10.0.0.0/8", "127.0.0.1", false},
        TPeerCase{"EmptyListAllowsLoopback", "", "127.0.0.1", true},
        TPeerCase{"EmptyListAllowsLoopbackV6", "", "::1", true},
        TPeerCase{"EmptyListRefusesLan", "", "192.168.1.1", false},
        TPeerCase{"InvalidListAllowsLoopback", "bogus, 300.0.0.1", "127.0.0.1", true},
        TPeerCase{"InvalidListRefusesOthers", "bogus, 300.0.0.1", "8.8.8.8", false},
        TPeerCase{"StarLikeIsNotStar", "**", "8.8.8.8", false},
        TPeerCase{"UnknownPeerIsRefused", Default, "", false}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TEntryCase {
    const char* Name;
    QString List;
    // The refused entries as they were typed, without surrounding blanks and in the order of the
    // list; the comparison is sensitive to order.
    QStringList Malformed;
    // True when the list yields no valid entry at all, whether its entries are bad or it has none.
    // One valid entry beside bad ones makes it false.
    bool LoopbackFallback;
};

void PrintTo(const TEntryCase& c, std::ostream* out) {
    *out << '"' << c.List.toStdString() << '"';
}

class AddressListEntries : public ::testing::TestWithParam<TEntryCase> {};

// The two results are checked separately because they are independent: a list can have malformed
// entries and still need no fallback, or have none and still fall back.
TEST_P(AddressListEntries, NamesEachMalformedEntryAndFallsBackOnlyWithoutAValidOne) {
    const TAddressList list = TAddressList::Parse(GetParam().List);
    EXPECT_EQ(list.Malformed(), GetParam().Malformed);
    EXPECT_EQ(list.IsLoopbackFallback(), GetParam().LoopbackFallback);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressListEntries,
    ::testing::Values(TEntryCase{"Default", Default, {}, false}, TEntryCase{"Star", "*", {}, false},
                      TEntryCase{"Empty", "", {}, true}, TEntryCase{"OnlySeparators", " , ,\n", {}, true},
                      TEntryCase{"ShortIPv4", "192.168.1", {"192.168.1"}, true},
                      TEntryCase{"ShortIPv4Range", "192.168.1/24, 10", {"192.168.1/24", "10"}, true},
                      TEntryCase{"OctetTooLarge", "256.0.0.1", {"256.0.0.1"}, true},
                      TEntryCase{"LeadingZero", "010.0.0.1", {"010.0.0.1"}, true},
                      TEntryCase{"Hexadecimal", "0x7f.0.0.1", {"0x7f.0.0.1"}, true},
                      TEntryCase{"PrefixTooLongV4", "10.0.0.0/33", {"10.0.0.0/33"}, true},
                      TEntryCase{"PrefixTooLongV6", "::/129", {"::/129"}, true},
                      TEntryCase{"PrefixEmpty", "10.0.0.0/", {"10.0.0.0/"}, true},
                      TEntryCase{
                          "PrefixSigned", "10.0.0.0/+8, 10.0.0.0/-1", {"10.0.0.0/+8", "10.0.0.0/-1"}, true},
                      TEntryCase{"TwoPrefixes", "10.0.0.0/8/8", {"10.0.0.0/8/8"}, true},
                      TEntryCase{"NoAddress", "/8", {"/8"}, true},
                      TEntryCase{"BlankInside", "10.0.0.0 /8, fc00:: /7", {"10.0.0.0 /8", "fc00:: /7"}, true},
                      TEntryCase{"BadIPv6", "fe80::1::2", {"fe80::1::2"}, true},
                      TEntryCase{"HostName", "gateway.local", {"gateway.local"}, true},
                      TEntryCase{"SomeBad", "10.0.0.0/8, nope, ::1, 1.2.3.4.5", {"nope", "1.2.3.4.5"}, false},
                      TEntryCase{"StarBesideBad", "*, nope", {"nope"}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A default-constructed list has to behave like the fallback, so that code which has not parsed a
// list yet lets only this machine in.
TEST(AddressList, UnsetListAllowsLoopbackOnly) {
    const TAddressList list;
    EXPECT_TRUE(list.Allows(QHostAddress::LocalHost));
    EXPECT_TRUE(list.Allows(QHostAddress::LocalHostIPv6));
    EXPECT_FALSE(list.Allows(QHostAddress("192.168.1.1")));
    EXPECT_FALSE(list.AllowsEveryone());
}

// Splitting does not judge: "nope" is kept for the parser to report. Commas and line breaks both
// separate, blanks are trimmed, and the empty pieces that ",\r\n" and ",,\n" leave behind are
// dropped, so three entries remain.
TEST(AddressList, SplitEntriesKeepsEveryEntryAsWritten) {
    EXPECT_EQ(TAddressList::SplitEntries(u" 10.0.0.0/8 ,\r\nnope,,\n ::1 "),
              (QStringList{"10.0.0.0/8", "nope", "::1"}));
}

} // namespace
