/*
 * Feeds raw log lines to ParseLogMessage and compares the decoded record and the recorded events
 * with what the table row expects. Describe flattens the record into one string, so a single
 * comparison covers the listed fields and a stray change in one of them fails the row. Rows whose
 * line must be ignored or rejected expect the text of a default-constructed record. The core and
 * the record are made anew for each row, so rows do not influence one another.
 */
#include "uEventRecorder.h"

#include <gtest/gtest.h>

namespace {

// Route is printed as Sender/Last/Next/Destination. An unset Signed shows as 255, while the other
// unset integers show as -1.
std::string Describe(const TZARLogTelegram& record) {
    return "Valid=" + std::to_string(record.Valid) + " ReadMode=" + std::to_string(record.ReadMode) +
           " Route=" + std::to_string(record.Sender) + "/" + std::to_string(record.Last) + "/" +
           std::to_string(record.Next) + "/" + std::to_string(record.Destination) +
           " s=" + std::to_string(record.ChildID) + " c=" + std::to_string(record.Command) +
           " t=" + std::to_string(record.MsgType) + " pt=" + std::to_string(record.PayloadType) +
           " l=" + std::to_string(record.Length) + " sg=" + std::to_string(record.Signed) +
           " st=" + record.Status + " Payload=" + record.Payload;
}

// Must stay above LogCases: objects of one source file are initialised in order of definition, and
// the rows copy this text while the table is built.
const std::string Untouched = Describe(TZARLogTelegram());

struct TLogCase {
    const char* Name;
    std::string Payload;
    std::string Record;
    // A row that leaves this out expects no event at all, not even an error log.
    std::vector<std::string> Events = {};
};

// gtest finds this by argument-dependent lookup and prints the payload in failure messages instead
// of the bytes of the struct.
void PrintTo(const TLogCase& logCase, std::ostream* out) {
    *out << logCase.Payload;
}

// A three-part route 1-1-0 fills Sender 1, Last 1 and Destination 0 and leaves Next at -1. Four
// parts fill all four fields; two or five set none, which is why the x in 1-x-3-4-5 raises no
// error. The header ends at the first colon, so s=1:2:3 gives s=1 and payload 2:3. Signed keeps
// eight bits: 257 becomes 1.
const TLogCase LogCases[] = {
    {"ReadThreePartRoute", "read: 1-1-0 s=255,c=3,t=6,pt=1,l=1,sg=0:0",
     "Valid=1 ReadMode=1 Route=1/1/-1/0 s=255 c=3 t=6 pt=1 l=1 sg=0 st= Payload=0"},
    {"SendFourPartRoute", "send: 0-0-1-1 s=255,c=3,t=6,pt=0,l=1,sg=0,st=ok:M",
     "Valid=1 ReadMode=0 Route=0/0/1/1 s=255 c=3 t=6 pt=0 l=1 sg=0 st=ok Payload=M"},
    {"ModeWordIsCaseSensitive", "READ: 1-1-0 s=1:x",
     "Valid=1 ReadMode=0 Route=1/1/-1/0 s=1 c=-1 t=-1 pt=-1 l=-1 sg=255 st= Payload=x"},
    {"BlankInPayloadMakesFourTokens", "read: 1-1-0 s=1,c=1,t=47,pt=0,l=5,sg=0:a b", Untouched},
    {"TwoTokens", "read: 1-1-0", Untouched},
    {"Empty", "", Untouched},
    {"HeaderCutAtFirstColon", "read: 1-1-0 s=1:2:3",
     "Valid=1 ReadMode=1 Route=1/1/-1/0 s=1 c=-1 t=-1 pt=-1 l=-1 sg=255 st= Payload=2:3"},
    {"TwoRoutePartsSetNoRoute", "read: 1-1 s=1:x",
     "Valid=1 ReadMode=1 Route=-1/-1/-1/-1 s=1 c=-1 t=-1 pt=-1 l=-1 sg=255 st= Payload=x"},
    {"FiveRoutePartsAreNotRead", "read: 1-x-3-4-5 s=1:x",
     "Valid=1 ReadMode=1 Route=-1/-1/-1/-1 s=1 c=-1 t=-1 pt=-1 l=-1 sg=255 st= Payload=x"},
    {"ItemWithoutEqualsSkipped", "read: 1-1-0 abc:x",
     "Valid=1 ReadMode=1 Route=1/1/-1/0 s=-1 c=-1 t=-1 pt=-1 l=-1 sg=255 st= Payload=x"},
    {"LaterKeyWinsAndTwoEqualsSkipped", "read: 1-1-0 s=1,a=b=c,s=2,zz=9,st=a:x",
     "Valid=1 ReadMode=1 Route=1/1/-1/0 s=2 c=-1 t=-1 pt=-1 l=-1 sg=255 st=a Payload=x"},
    {"NoColonIsAllPayload", "read: 1-1-0 s=1",
     "Valid=1 ReadMode=1 Route=1/1/-1/0 s=-1 c=-1 t=-1 pt=-1 l=-1 sg=255 st= Payload=s=1"},
    {"SignedKeptInEightBits", "read: 1-1-0 sg=257,l=-2:x",
     "Valid=1 ReadMode=1 Route=1/1/-1/0 s=-1 c=-1 t=-1 pt=-1 l=-2 sg=1 st= Payload=x"},
    {"ControlCharactersSeparate", "read:\t\r\n1-1-0\x01\x02s=3:x\n",
     "Valid=1 ReadMode=1 Route=1/1/-1/0 s=3 c=-1 t=-1 pt=-1 l=-1 sg=255 st= Payload=x"},
    {"QuotedTokenHoldsBlanksAndQuotes", "read: 1-1-0 \"s=1:say \"\"hi\"\"\"",
     "Valid=1 ReadMode=1 Route=1/1/-1/0 s=1 c=-1 t=-1 pt=-1 l=-1 sg=255 st= Payload=say \"hi\""},
    {"HeaderValueNotInteger",
     "read: 1-1-0 s=1,l=abc:x",
     Untouched,
     {"1 ERROR: Log message not decoded, \"abc\" is not an integer: read: 1-1-0 s=1,l=abc:x"}},
    {"RoutePartNotInteger",
     "read: 1-x-0 s=1:x",
     Untouched,
     {"1 ERROR: Log message not decoded, \"x\" is not an integer: read: 1-x-0 s=1:x"}},
    {"EmptyRoutePartNotInteger",
     "send: 1--0 s=1:x",
     Untouched,
     {"1 ERROR: Log message not decoded, \"\" is not an integer: send: 1--0 s=1:x"}},
    {"ThirtyTwoBitBounds", "read: 1-1-0 s=-2147483648,c=2147483647:x",
     "Valid=1 ReadMode=1 Route=1/1/-1/0 s=-2147483648 c=2147483647 t=-1 pt=-1 l=-1 sg=255 st= Payload=x"},
    {"HighBytesAreNoBlanks", "read: 1-1-0 s=1:\xe9\xa0\xff",
     "Valid=1 ReadMode=1 Route=1/1/-1/0 s=1 c=-1 t=-1 pt=-1 l=-1 sg=255 st= Payload=\xe9\xa0\xff"},
    {"ValueBeyondThirtyTwoBits",
     "read: 1-1-0 c=4294967296:x",
     Untouched,
     {"1 ERROR: Log message not decoded, \"4294967296\" is not an integer: read: 1-1-0 c=4294967296:x"}},
};

class LogMessage : public testing::TestWithParam<TLogCase> {};

TEST_P(LogMessage, DecodesPayloadIntoRecord) {
    const TLogCase& logCase = GetParam();
    TRecordingCore recording;
    TZARLogTelegram record;
    recording.Core.ParseLogMessage(record, logCase.Payload);
    // After a bad number the record must equal Untouched even if earlier items were valid, as s=1
    // is before l=abc.
    EXPECT_EQ(Describe(record), logCase.Record);
    EXPECT_EQ(recording.Take(), logCase.Events);
}

INSTANTIATE_TEST_SUITE_P(Payloads, LogMessage, testing::ValuesIn(LogCases),
                         [](const testing::TestParamInfo<TLogCase>& info) { return info.param.Name; });

} // namespace
