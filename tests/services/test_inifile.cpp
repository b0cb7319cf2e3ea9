/*
 * Checks how settings are read from INI text, how they are written back, and how the INI container
 * behaves on disk. Text becomes a TIniFile, ReadSettings turns that into a TAppSettings and can
 * report refused values as messages, and WriteSettings puts the settings and a version text back
 * into a TIniFile. Several tests run read, write and read again on the same object, because
 * writing edits the text already held there. The table-driven tests pair a small text with the
 * values or the message it must give, and the last tests save and load through a temporary folder.
 */
#include "services/uAppSettings.h"
#include "services/uIniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Takes the text up to its first zero byte, as QByteArray does with a plain C string. Input that
// contains zero bytes has to go to FromBytes with an explicit length instead.
TIniFile Ini(const char* text) {
    return TIniFile::FromBytes(QByteArray(text));
}

// The exact bytes that default settings give when written into an empty TIniFile. The comparison
// covers the whole text, so the order of sections and keys counts as much as the values. A key
// added to WriteSettings, or a changed default, needs its line here and also in the longer CRLF
// text of KeepsForeignKeysCommentsAndOrderWhenWritingBack.
const char* const WrittenDefaults = "[GENERAL]\n"
                                    "VERSION=1.2.3 (build 4)\n"
                                    "NETWORKNAME=Zarnet\n"
                                    "[COMMUNICATION]\n"
                                    "COM=\n"
                                    "SPEED=4\n"
                                    "IP=192.168.0.5\n"
                                    "PORT=5003\n"
                                    "RELAYPORT=5003\n"
                                    "TCPACTIVE=0\n"
                                    "RELAYALLOW=127.0.0.0/8, ::1, 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, "
                                    "169.254.0.0/16, fc00::/7, fe80::/10\n"
                                    "RECONNECT=1\n"
                                    "ANSWERREQUESTS=1\n"
                                    "[STATUS]\n"
                                    "LOGGING=0\n"
                                    "DEBUGGING=0\n"
                                    "LOGPARSE=0\n"
                                    "AUTOFW=0\n"
                                    "AUTOID=0\n"
                                    "UTCTIME=0\n"
                                    "CLOSECONFIRM=0\n"
                                    "FILTERLOG=1\n"
                                    "SAVENODES=1\n"
                                    "METRICSYSTEM=1\n"
                                    "LOGMAXSIZE=100\n"
                                    "LOGFILES=5\n"
                                    "[HISTORY]\n"
                                    "ENABLED=1\n"
                                    "FILE=Zarnet-history.db\n"
                                    "RETENTIONDAYS=30\n"
                                    "DRIVER=sqlite\n"
                                    "HOST=\n"
                                    "PORT=5432\n"
                                    "DATABASE=zarnet\n"
                                    "USER=\n"
                                    "SSLMODE=prefer\n"
                                    "CAFILE=\n"
                                    "[MQTT]\n"
                                    "ACTIVE=0\n"
                                    "HOST=127.0.0.1\n"
                                    "PORT=1883\n"
                                    "SUBSCRIBE=zarnet-out\n"
                                    "PUBLISH=zarnet-in\n"
                                    "CLIENTID=\n"
                                    "USER=\n"
                                    "TLS=0\n"
                                    "CAFILE=\n"
                                    "[HEALTH]\n"
                                    "DEFAULTINTERVAL=900\n"
                                    "SILENTAFTER=2\n"
                                    "DEADAFTER=5\n"
                                    "[BRIDGE]\n"
                                    "ENABLED=0\n"
                                    "HOST=127.0.0.1\n"
                                    "PORT=1883\n"
                                    "CLIENTID=\n"
                                    "USER=\n"
                                    "TLS=0\n"
                                    "CAFILE=\n"
                                    "PREFIX=zarnet\n"
                                    "DISCOVERY=1\n"
                                    "DISCOVERYPREFIX=homeassistant\n"
                                    "COMMANDS=1\n";

} // namespace

// Starts from a TIniFile with no content, so every value checked here is a default, and then
// writes those same settings into a second empty one.
TEST(IniFile, DefaultsWithoutAFileAndTheWritingOrder) {
    std::vector<std::string> problems;
    const TAppSettings settings = ReadSettings(TIniFile(), &problems);
    // A key that is absent is no problem to report; the default is taken silently.
    EXPECT_EQ(problems, std::vector<std::string>());
    // "NA" stands for a version that was not in the file. It does not reach the output: the
    // VERSION line holds the text passed to WriteSettings.
    EXPECT_EQ(settings.IniVersion, "NA");
    EXPECT_EQ(settings.COM, "");
    EXPECT_EQ(settings.SpeedIndex, 4);
    EXPECT_EQ(settings.IP, "192.168.0.5");
    EXPECT_EQ(settings.Port, 5003);
    EXPECT_EQ(settings.RelayPort, 5003);
    EXPECT_FALSE(settings.TCPActive);
    // On by default, yet the written text has no AUTOUPDATE line. The key is read when it is
    // present, but writing does not add it.
    EXPECT_TRUE(settings.AutoUpdate);
    EXPECT_FALSE(settings.Logging);
    EXPECT_TRUE(settings.FilterLog);
    EXPECT_TRUE(settings.SaveNodes);
    EXPECT_TRUE(settings.MetricSystem);

    TIniFile ini;
    WriteSettings(settings, "1.2.3 (build 4)", ini);
    EXPECT_EQ(ini.ToBytes().toStdString(), WrittenDefaults);
}

// One text and the three values it must give. All three are compared in every row, so a row that
// sets a single key also proves that the others keep their defaults of 4, false and 5003.
struct TReadCase {
    const char* Name;
    const char* Text;
    int SpeedIndex;
    bool TCPActive;
    uint16_t Port;
};

// GoogleTest finds this overload through the namespace of the parameter type, so it has to stay in
// the same namespace as TReadCase. Without it a failing case would be shown as raw bytes instead
// of its name.
void PrintTo(const TReadCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class IniReadRules : public testing::TestWithParam<TReadCase> {};

// Leaves out the list of problems, which is optional: values are corrected in the same way whether
// or not the caller wants the messages.
TEST_P(IniReadRules, ReadsAsTheRulesSay) {
    const TAppSettings s = ReadSettings(Ini(GetParam().Text));
    EXPECT_EQ(s.SpeedIndex, GetParam().SpeedIndex);
    EXPECT_EQ(s.TCPActive, GetParam().TCPActive);
    EXPECT_EQ(s.Port, GetParam().Port);
}

// Speed is not treated alike at both ends: 9 gives 4, but -2 gives 0 and not the default. A number
// must be valid as a whole, so PORT=12x gives 5003 and not 12. A flag is true when its text begins
// with 1, which makes "1yes" true and "TRUE" false. Port 70000 must be refused before it is
// narrowed to 16 bits, where it would turn into 4464. The names become part of the test names, so
// they must be unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Values, IniReadRules,
    testing::Values(TReadCase{"SpeedAboveRange", "[COMMUNICATION]\nSPEED=9\n", 4, false, 5003},
                    TReadCase{"SpeedBelowRange", "[COMMUNICATION]\nSPEED=-2\n", 0, false, 5003},
                    TReadCase{"SpeedNotANumber", "[COMMUNICATION]\nSPEED=abc\nPORT=12x\n", 4, false, 5003},
                    TReadCase{"SpeedInRange", "[COMMUNICATION]\nSPEED=2\n", 2, false, 5003},
                    TReadCase{"TrueWordIsFalse", "[COMMUNICATION]\nTCPACTIVE=TRUE\n", 4, false, 5003},
                    TReadCase{"OneIsTrue", "[COMMUNICATION]\nTCPACTIVE=1\n", 4, true, 5003},
                    TReadCase{"OneLedTextIsTrue", "[COMMUNICATION]\nTCPACTIVE=1yes\n", 4, true, 5003},
                    TReadCase{"EmptyBoolIsDefault", "[COMMUNICATION]\nTCPACTIVE=\n", 4, false, 5003},
                    TReadCase{"PortAboveRangeIsTheDefault", "[COMMUNICATION]\nPORT=70000\n", 4, false, 5003},
                    TReadCase{"NamesIgnoreCaseAndBlanks", "[communication]\n  speed = 1 \nTcpActive=1\n", 1,
                              true, 5003},
                    TReadCase{"KeyInAnotherSection", "[STATUS]\nSPEED=1\n", 4, false, 5003},
                    TReadCase{"CommentIsNoKey", "[COMMUNICATION]\n;SPEED=1\n", 4, false, 5003}),
    [](const testing::TestParamInfo<TReadCase>& info) { return std::string(info.param.Name); });

// An empty Text stands for a file without the section, which must give the same values as a
// section whose keys are missing.
struct THistoryCase {
    const char* Name;
    const char* Text;
    bool Enabled;
    const char* File;
    int RetentionDays;
};

void PrintTo(const THistoryCase& value, std::ostream* out) {
    *out << value.Name;
}

class HistorySettings : public testing::TestWithParam<THistoryCase> {};

// The three values are independent: a row that gives one key expects the defaults for the other
// two.
TEST_P(HistorySettings, ReadWithTheirDefaults) {
    const TAppSettings s = ReadSettings(Ini(GetParam().Text));
    EXPECT_EQ(s.HistoryEnabled, GetParam().Enabled);
    EXPECT_EQ(s.HistoryFile, GetParam().File);
    EXPECT_EQ(s.HistoryRetentionDays, GetParam().RetentionDays);
}

// Zero days is a valid value and must come through as 0, while -5 and "week" both fall back to 30.
// An empty FILE= counts as not given and brings the default name back, unlike an empty
// RELAYALLOW=, which stays empty.
INSTANTIATE_TEST_SUITE_P(
    Values, HistorySettings,
    testing::Values(
        THistoryCase{"Missing", "", true, "Zarnet-history.db", 30},
        THistoryCase{"Given", "[HISTORY]\nENABLED=0\nFILE=/data/h.db\nRETENTIONDAYS=7\n", false, "/data/h.db",
                     7},
        THistoryCase{"EmptyFileIsTheDefault", "[HISTORY]\nFILE=\n", true, "Zarnet-history.db", 30},
        THistoryCase{"ZeroKeepsAll", "[HISTORY]\nRETENTIONDAYS=0\n", true, "Zarnet-history.db", 0},
        THistoryCase{"NegativeIsTheDefault", "[HISTORY]\nRETENTIONDAYS=-5\n", true, "Zarnet-history.db", 30},
        THistoryCase{"NotANumber", "[HISTORY]\nRETENTIONDAYS=week\n", true, "Zarnet-history.db", 30}),
    [](const testing::TestParamInfo<THistoryCase>& info) { return std::string(info.param.Name); });

// The expected values are doubles because fractions are allowed in this section, as in
// SILENTAFTER=1.5.
struct THealthCase {
    const char* Name;
    const char* Text;
    double DefaultInterval;
    double SilentAfter;
    double DeadAfter;
};

void PrintTo(const THealthCase& value, std::ostream* out) {
    *out << value.Name;
}

class HealthSettings : public testing::TestWithParam<THealthCase> {};

// Compares doubles for exact equality. That works because the values used, such as 1.5, have an
// exact binary form; a row with 0.1 would depend on how the text is converted.
TEST_P(HealthSettings, ReadAsTheModelCanUseThem) {
    const TAppSettings s = ReadSettings(Ini(GetParam().Text));
    EXPECT_EQ(s.Health.DefaultInterval, GetParam().DefaultInterval);
    EXPECT_EQ(s.Health.SilentAfter, GetParam().SilentAfter);
    EXPECT_EQ(s.Health.DeadAfter, GetParam().DeadAfter);
}

// Infinity and NaN must be refused explicitly, since a number parser may accept these words and
// NaN passes a plain "less than the minimum" test. DEADAFTER may not be lower than SILENTAFTER.
// With 3 and 2 the default 5 is used, as it is not below 3. With SILENTAFTER=8 and no DEADAFTER
// the default 5 would itself be too low, so the result is raised to 8.
INSTANTIATE_TEST_SUITE_P(
    Values, HealthSettings,
    testing::Values(
        THealthCase{"Missing", "", 900, 2, 5},
        THealthCase{"Given", "[HEALTH]\nDEFAULTINTERVAL=60\nSILENTAFTER=1.5\nDEADAFTER=4\n", 60, 1.5, 4},
        THealthCase{"NotNumbers", "[HEALTH]\nDEFAULTINTERVAL=1h\nSILENTAFTER=two\nDEADAFTER=\n", 900, 2, 5},
        THealthCase{"NoFiniteNumbers", "[HEALTH]\nDEFAULTINTERVAL=inf\nSILENTAFTER=nan\nDEADAFTER=-inf\n",
                    900, 2, 5},
        THealthCase{"DeadBeforeSilent", "[HEALTH]\nSILENTAFTER=3\nDEADAFTER=2\n", 900, 3, 5},
        THealthCase{"DefaultDeadBeforeSilent", "[HEALTH]\nSILENTAFTER=8\n", 900, 8, 8}),
    [](const testing::TestParamInfo<THealthCase>& info) { return std::string(info.param.Name); });

TEST(IniFile, HealthSectionReadsBackWhatItWrote) {
    TIniFile ini = Ini("[HEALTH]\nDEFAULTINTERVAL=62.5\nSILENTAFTER=1.5\nDEADAFTER=4\n");
    WriteSettings(ReadSettings(ini), "1.2.3 (build 4)", ini);
    // The search text spans three lines, so the keys must also stay next to each other and in the
    // order in which they were read.
    EXPECT_TRUE(ini.ToBytes().contains("DEFAULTINTERVAL=62.5\nSILENTAFTER=1.5\nDEADAFTER=4\n"));
    EXPECT_EQ(ReadSettings(ini).Health.DefaultInterval, 62.5);
}

// Problem is the complete message and is compared word for word, so a change to its wording has to
// be made in these rows too.
struct TRangeCase {
    const char* Name;
    const char* Text;
    const char* Problem;
};

void PrintTo(const TRangeCase& value, std::ostream* out) {
    *out << value.Name;
}

class OutOfRange : public testing::TestWithParam<TRangeCase> {};

// Comparing with a list of one element checks two things: the bad value is reported, and it is
// reported once, with no message about other keys. The Health values are left to HealthSettings,
// because the last row here holds a valid SILENTAFTER=3 that rightly differs from its default.
TEST_P(OutOfRange, IsToldOnceWithKeyAndValueAndTheDefaultIsUsed) {
    std::vector<std::string> problems;
    const TAppSettings read = ReadSettings(Ini(GetParam().Text), &problems);
    EXPECT_EQ(problems, std::vector<std::string>{GetParam().Problem});
    // The expected values come from a default-constructed TAppSettings, so they follow a changed
    // default by themselves. The messages below spell the defaults out and do not.
    const TAppSettings defaults;
    EXPECT_EQ(read.HistoryRetentionDays, defaults.HistoryRetentionDays);
    EXPECT_EQ(read.Port, defaults.Port);
    EXPECT_EQ(read.RelayPort, defaults.RelayPort);
    EXPECT_EQ(read.MQTT.Port, defaults.MQTT.Port);
    EXPECT_EQ(read.LogMaxSize, defaults.LogMaxSize);
    EXPECT_EQ(read.LogFiles, defaults.LogFiles);
    EXPECT_EQ(read.Bridge.Port, defaults.Bridge.Port);
}

// A message names the key, the value as given, the section, the allowed range and the default used
// instead. The lower limits differ: LOGMAXSIZE may be 0, but LOGFILES must be at least 1. The
// limit for DEADAFTER is not fixed: with SILENTAFTER=3 the message says "3 or more", so
// SILENTAFTER has to be settled before DEADAFTER is judged. 65536 is the first port above the
// range.
INSTANTIATE_TEST_SUITE_P(
    Values, OutOfRange,
    testing::Values(
        TRangeCase{"RetentionDays", "[HISTORY]\nRETENTIONDAYS=-3\n",
                   "RETENTIONDAYS=-3 in [HISTORY] is out of range (0 or more): the default 30 is used"},
        TRangeCase{"GatewayPort", "[COMMUNICATION]\nPORT=70000\n",
                   "PORT=70000 in [COMMUNICATION] is out of range (0 to 65535): the default 5003 is used"},
        TRangeCase{"RelayPort", "[COMMUNICATION]\nRELAYPORT=-1\n",
                   "RELAYPORT=-1 in [COMMUNICATION] is out of range (0 to 65535): the default 5003 is used"},
        TRangeCase{"BrokerPort", "[MQTT]\nPORT=65536\n",
                   "PORT=65536 in [MQTT] is out of range (0 to 65535): the default 1883 is used"},
        TRangeCase{"LogSize", "[STATUS]\nLOGMAXSIZE=-1\n",
                   "LOGMAXSIZE=-1 in [STATUS] is out of range (0 or more): the default 100 is used"},
        TRangeCase{"LogFiles", "[STATUS]\nLOGFILES=0\n",
                   "LOGFILES=0 in [STATUS] is out of range (1 or more): the default 5 is used"},
        TRangeCase{"BridgePort", "[BRIDGE]\nPORT=-8\n",
                   "PORT=-8 in [BRIDGE] is out of range (0 to 65535): the default 1883 is used"},
        TRangeCase{"HealthInterval", "[HEALTH]\nDEFAULTINTERVAL=0.5\n",
                   "DEFAULTINTERVAL=0.5 in [HEALTH] is out of range (1 or more): the default 900 is used"},
        TRangeCase{"SilentBeforeTheInterval", "[HEALTH]\nSILENTAFTER=0\n",
                   "SILENTAFTER=0 in [HEALTH] is out of range (1 or more): the default 2 is used"},
        TRangeCase{"DeadBeforeSilent", "[HEALTH]\nSILENTAFTER=3\nDEADAFTER=2.5\n",
                   "DEADAFTER=2.5 in [HEALTH] is out of range (3 or more): the default 5 is used"}),
    [](const testing::TestParamInfo<TRangeCase>& info) { return std::string(info.param.Name); });

// Text counts as understood when it has a section, or when it holds nothing but comments and blank
// lines. Stray words do not spoil a file that has a section, but a key with no section above it is
// not enough.
TEST(IniFile, TextWithoutASectionIsNotUnderstood) {
    EXPECT_TRUE(TIniFile::FromBytes("").Understood());
    EXPECT_TRUE(TIniFile::FromBytes("; nothing yet\n\n").Understood());
    EXPECT_TRUE(TIniFile::FromBytes("[STATUS]\nAUTOID=1\nstray words\n").Understood());
    EXPECT_FALSE(TIniFile::FromBytes("{\"STATUS\": {\"AUTOID\": 1}}\n").Understood());
    EXPECT_FALSE(TIniFile::FromBytes("AUTOID=1\n").Understood());
    // The length 10 is needed because the data ends in two zero bytes, which the constructor
    // without a length would cut off.
    EXPECT_FALSE(TIniFile::FromBytes(QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)).Understood());
}

// Separates a missing key from an empty one. A missing key gives the default list, while an empty
// one is a choice of its own and must survive saving.
TEST(IniFile, RelayAllowListIsKeptAsWrittenEvenWhenEmpty) {
    const std::string defaultList = TAppSettings().RelayAllow;
    EXPECT_EQ(ReadSettings(Ini("[COMMUNICATION]\nRELAYALLOW=10.0.0.0/8, ::1\n")).RelayAllow,
              "10.0.0.0/8, ::1");
    // The key stands in the wrong section and is ignored; were it found there, the result would be
    // "*" instead of the default list.
    EXPECT_EQ(ReadSettings(Ini("[STATUS]\nRELAYALLOW=*\n")).RelayAllow, defaultList);
    // Emptied on purpose: loopback only, not the default back.
    TIniFile ini = Ini("[COMMUNICATION]\nRELAYALLOW=\n");
    const TAppSettings emptied = ReadSettings(ini);
    EXPECT_EQ(emptied.RelayAllow, "");
    // Writing must leave the line as "RELAYALLOW=". If an empty value removed the key, the next
    // read would find it missing and bring the whole default list back.
    WriteSettings(emptied, "1.2.3 (build 4)", ini);
    EXPECT_EQ(ReadSettings(ini).RelayAllow, "");
}

// Both TCPACTIVE and the ACTIVE key of [MQTT] are set, so that the choice between the two links is
// put to the test and not just the reading of values.
TEST(IniFile, MQTTSectionAndReconnectReadBackAndChooseTheLink) {
    TIniFile ini = Ini("[COMMUNICATION]\nTCPACTIVE=1\nRECONNECT=0\n"
                       "[MQTT]\nACTIVE=1\nHOST=10.0.0.7\nPORT=8883\nSUBSCRIBE=home/gw/out\n"
                       "PUBLISH=home/gw/in\nCLIENTID=desk\nUSER=zar\nTLS=1\nCAFILE=/etc/zar/ca.pem\n");
    const TAppSettings read = ReadSettings(ini);
    EXPECT_FALSE(read.Reconnect);
    // Refers into read, which stays unchanged, so m still holds the first values when they are
    // compared with those read after writing.
    const TMQTTSettings& m = read.MQTT;
    EXPECT_TRUE(m.Active);
    EXPECT_EQ(m.Host, "10.0.0.7");
    EXPECT_EQ(m.Port, 8883);
    EXPECT_EQ(m.Subscribe, "home/gw/out");
    EXPECT_EQ(m.Publish, "home/gw/in");
    EXPECT_EQ(m.ClientID, "desk");
    EXPECT_EQ(m.User, "zar");
    EXPECT_TRUE(m.TLS);
    EXPECT_EQ(m.CAFile, "/etc/zar/ca.pem");
    // The link is not stored as a setting. GatewaySettings carries the flags over and ActiveKind
    // picks from them: MQTT first, then TCP, and serial when neither is active.
    const TGatewaySettings gateway = GatewaySettings(read);
    EXPECT_EQ(ActiveKind(gateway), TGatewayKind::MQTT) << "MQTT wins over TCP";
    EXPECT_FALSE(gateway.Reconnect);

    WriteSettings(read, "1.2.3 (build 4)", ini);
    const TAppSettings again = ReadSettings(ini);
    EXPECT_EQ(again.MQTT.CAFile, m.CAFile);
    EXPECT_EQ(again.MQTT.Subscribe, m.Subscribe);
    EXPECT_FALSE(again.Reconnect);
    // The same choice without an [MQTT] section: its flag defaults to off, so TCPACTIVE=1 is
    // enough for TCP. The empty file below it has both flags off and ends at serial.
    EXPECT_EQ(ActiveKind(GatewaySettings(ReadSettings(Ini("[COMMUNICATION]\nTCPACTIVE=1\n")))),
              TGatewayKind::TCP);
    EXPECT_EQ(ActiveKind(GatewaySettings(ReadSettings(TIniFile()))), TGatewayKind::Serial);
}

// The values in the text all differ from their defaults, for example port 8883 against 1883 and
// DISCOVERY=0 against 1, so a value that is lost and replaced by its default shows up.
TEST(IniFile, BridgeSectionReadsBackWhatItWroteAndEmptyPrefixesAreTheDefaults) {
    TIniFile ini =
        Ini("[BRIDGE]\nENABLED=1\nHOST=hub.local\nPORT=8883\nCLIENTID=desk\nUSER=zar\nTLS=1\n"
            "CAFILE=/etc/zar/ca.pem\nPREFIX=home/zar\nDISCOVERY=0\nDISCOVERYPREFIX=ha\nCOMMANDS=0\n");
    // The settings are fully read before writing starts to change the same object. The checks
    // below then use a second read, so each value has passed through both directions.
    WriteSettings(ReadSettings(ini), "1.2.3 (build 4)", ini);
    const TBridgeSettings b = ReadSettings(ini).Bridge;
    EXPECT_TRUE(b.Enabled);
    EXPECT_EQ(b.Host, "hub.local");
    EXPECT_EQ(b.Port, 8883);
    EXPECT_EQ(b.ClientID, "desk");
    EXPECT_EQ(b.User, "zar");
    EXPECT_TRUE(b.TLS);
    EXPECT_EQ(b.CAFile, "/etc/zar/ca.pem");
    EXPECT_EQ(b.Prefix, "home/zar");
    EXPECT_FALSE(b.Discovery);
    EXPECT_EQ(b.DiscoveryPrefix, "ha");
    EXPECT_FALSE(b.Commands);
    // An empty prefix counts as not given and falls back to its default, in contrast to CLIENTID
    // or USER, for which empty is the default.
    const TBridgeSettings emptied = ReadSettings(Ini("[BRIDGE]\nPREFIX=\nDISCOVERYPREFIX=\n")).Bridge;
    EXPECT_EQ(emptied.Prefix, "zarnet");
    EXPECT_EQ(emptied.DiscoveryPrefix, "homeassistant");
}

// The input is out of the usual order, uses CRLF line ends and contains a comment, a key and a
// section that the settings do not know. Writing has to edit this text in place instead of
// building a new one.
TEST(IniFile, KeepsForeignKeysCommentsAndOrderWhenWritingBack) {
    TIniFile ini = Ini("; my comment\r\n"
                       "[STATUS]\r\n"
                       "SAVENODES=0\r\n"
                       "OWNKEY=keep me\r\n"
                       "LOGPARSE=1\r\n"
                       "\r\n"
                       "[COMMUNICATION]\r\n"
                       "AUTOUPDATE=0\r\n"
                       "[EXTRA]\r\n"
                       "A=1\r\n");
    TAppSettings settings = ReadSettings(ini);
    EXPECT_FALSE(settings.SaveNodes);
    EXPECT_FALSE(settings.AutoUpdate);
    // The file says LOGPARSE=1, but reading gives false. Writing the settings therefore turns that
    // line into LOGPARSE=0 below.
    EXPECT_FALSE(settings.LogParse) << "the Zarnet debug tab always starts hidden";
    WriteSettings(settings, "9.9.9 (build 9)", ini);

    // Known keys change on their own lines, so SAVENODES stays first and OWNKEY stays between its
    // neighbours. Missing keys follow the last key of their section and go before the blank line
    // that ends it: LOGGING to LOGFILES come after LOGPARSE, not after the gap. Missing sections
    // go to the end of the file in writing order, which is why [GENERAL] follows [EXTRA]. New
    // lines take the CRLF ends of the text, and AUTOUPDATE=0 is left as it was.
    EXPECT_EQ(ini.ToBytes().toStdString(), "; my comment\r\n"
                                           "[STATUS]\r\n"
                                           "SAVENODES=0\r\n"
                                           "OWNKEY=keep me\r\n"
                                           "LOGPARSE=0\r\n"
                                           "LOGGING=0\r\n"
                                           "DEBUGGING=0\r\n"
                                           "AUTOFW=0\r\n"
                                           "AUTOID=0\r\n"
                                           "UTCTIME=0\r\n"
                                           "CLOSECONFIRM=0\r\n"
                                           "FILTERLOG=1\r\n"
                                           "METRICSYSTEM=1\r\n"
                                           "LOGMAXSIZE=100\r\n"
                                           "LOGFILES=5\r\n"
                                           "\r\n"
                                           "[COMMUNICATION]\r\n"
                                           "AUTOUPDATE=0\r\n"
                                           "COM=\r\n"
                                           "SPEED=4\r\n"
                                           "IP=192.168.0.5\r\n"
                                           "PORT=5003\r\n"
                                           "RELAYPORT=5003\r\n"
                                           "TCPACTIVE=0\r\n"
                                           "RELAYALLOW=127.0.0.0/8, ::1, 10.0.0.0/8, 172.16.0.0/12, "
                                           "192.168.0.0/16, 169.254.0.0/16, fc00::/7, fe80::/10\r\n"
                                           "RECONNECT=1\r\n"
                                           "ANSWERREQUESTS=1\r\n"
                                           "[EXTRA]\r\n"
                                           "A=1\r\n"
                                           "[GENERAL]\r\n"
                                           "VERSION=9.9.9 (build 9)\r\n"
                                           "NETWORKNAME=Zarnet\r\n"
                                           "[HISTORY]\r\n"
                                           "ENABLED=1\r\n"
                                           "FILE=Zarnet-history.db\r\n"
                                           "RETENTIONDAYS=30\r\n"
                                           "DRIVER=sqlite\r\n"
                                           "HOST=\r\n"
                                           "PORT=5432\r\n"
                                           "DATABASE=zarnet\r\n"
                                           "USER=\r\n"
                                           "SSLMODE=prefer\r\n"
                                           "CAFILE=\r\n"
                                           "[MQTT]\r\n"
                                           "ACTIVE=0\r\n"
                                           "HOST=127.0.0.1\r\n"
                                           "PORT=1883\r\n"
                                           "SUBSCRIBE=zarnet-out\r\n"
                                           "PUBLISH=zarnet-in\r\n"
                                           "CLIENTID=\r\n"
                                           "USER=\r\n"
                                           "TLS=0\r\n"
                                           "CAFILE=\r\n"
                                           "[HEALTH]\r\n"
                                           "DEFAULTINTERVAL=900\r\n"
                                           "SILENTAFTER=2\r\n"
                                           "DEADAFTER=5\r\n"
                                           "[BRIDGE]\r\n"
                                           "ENABLED=0\r\n"
                                           "HOST=127.0.0.1\r\n"
                                           "PORT=1883\r\n"
                                           "CLIENTID=\r\n"
                                           "USER=\r\n"
                                           "TLS=0\r\n"
                                           "CAFILE=\r\n"
                                           "PREFIX=zarnet\r\n"
                                           "DISCOVERY=1\r\n"
                                           "DISCOVERYPREFIX=homeassistant\r\n"
                                           "COMMANDS=1\r\n");
}

// K and k are the same key, since case is ignored. Reading and writing must agree on which of the
// two lines counts: if writing changed the second, the next read would still return "first".
TEST(IniFile, FirstOfTwoEqualKeysWinsAndIsTheOneWritten) {
    TIniFile ini = Ini("[S]\nK=first\nk=second\n");
    EXPECT_EQ(ini.ReadString("S", "K", ""), "first");
    ini.WriteString("s", "k", "new");
    // The line keeps the spelling from the file, [S] and K, although the call used small letters,
    // and the second line is not touched or removed.
    EXPECT_EQ(ini.ToBytes().toStdString(), "[S]\nK=new\nk=second\n");
}

// The folder and its contents are deleted when dir goes out of scope, so nothing is left behind
// for the next run.
TEST(IniFile, FileRoundTripAndMissingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ZARController.ini");
    QString error;
    const std::optional<TIniFile> missing = TIniFile::LoadFromFile(path, error);
    // A file that does not exist is no failure: loading gives an empty TIniFile, as on a first
    // start. The assertion ends the test before an empty optional could be dereferenced.
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->ToBytes(), QByteArray());

    TIniFile ini;
    ini.WriteInteger("A", "N", -12);
    ini.WriteBool("A", "B", true);
    // SaveToFile returns the reason for a failure, so an empty string means success.
    EXPECT_EQ(ini.SaveToFile(path), QString());
    const std::optional<TIniFile> loaded = TIniFile::LoadFromFile(path, error);
    ASSERT_TRUE(loaded.has_value());
    // The fallbacks 0 and false differ from the stored -12 and true, so a key lost on the way to
    // disk cannot pass unnoticed.
    EXPECT_EQ(loaded->ReadInteger("A", "N", 0), -12);
    EXPECT_TRUE(loaded->ReadBool("A", "B", false));
}

TEST(IniFile, SaveFailureNamesTheReasonAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing-folder/ZARController.ini");
    // The parent folder does not exist and saving does not create it, so a reason must come back.
    EXPECT_FALSE(TIniFile().SaveToFile(path).isEmpty());

    // A folder where the file should be: it cannot be replaced and stays.
    const QString blocked = dir.filePath("blocked.ini");
    // Has to succeed before the next check means anything: without the folder in the way, the save
    // could simply create the file.
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_FALSE(Ini("[A]\nB=1\n").SaveToFile(blocked).isEmpty());
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}
