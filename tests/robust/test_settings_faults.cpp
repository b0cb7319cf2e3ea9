#include "services/uAppSettings.h"
#include "services/uIniFile.h"

#include <gtest/gtest.h>

namespace {

struct TStrayReturns {
    const char* Name;
    const char* Text;
};

void PrintTo(const TStrayReturns& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class SettingsWithStrayReturns : public testing::TestWithParam<TStrayReturns> {};

// Found by fuzzing: each save cost the last value one of its trailing carriage returns.
TEST_P(SettingsWithStrayReturns, SurviveEverySave) {
    TIniFile ini = TIniFile::FromBytes(GetParam().Text);
    const TAppSettings read = ReadSettings(ini);
    EXPECT_EQ(read.IP, "10.0.0.7");
    for (int save = 0; save < 3; ++save) {
        WriteSettings(read, "1.0.0 (build 1)", ini);
        // Only parsing the saved text again shows a loss; at one return lost per save, three
        // rounds outlast the two stray ones.
        ini = TIniFile::FromBytes(ini.ToBytes());
        EXPECT_EQ(ReadSettings(ini).IP, "10.0.0.7") << "after save " << save + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsWithStrayReturns,
    testing::Values(TStrayReturns{"AtTheEnd", "[COMMUNICATION]\nIP=10.0.0.7\r\r"},
                    TStrayReturns{"BeforeALineFeed", "[COMMUNICATION]\nIP=10.0.0.7\r\r\n"},
                    TStrayReturns{"InACrLfFile", "[COMMUNICATION]\r\nIP=10.0.0.7\r\r\r\n"},
                    TStrayReturns{"BehindBlanks", "[COMMUNICATION]\nIP=10.0.0.7\r\r\t\t\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
