/*
 * Checks the lookup from protocol numbers to names. A table's lookup function returns the name, or
 * NA with the number in brackets when no row has it; TypeName first picks the table by the
 * command. The row counts and two sample rows guard the tables themselves.
 */
#include "core/uTypeTables.h"

#include <gtest/gtest.h>

namespace {

struct TNameCase {
    const char* Name;
    std::string (*Lookup)(int32_t);
    // Wider than a byte, so that 256 and -1 reach the lookup unchanged; cut down to a byte, 256
    // would come out as the name of 0.
    int32_t Value;
    std::string Expected;
};

void PrintTo(const TNameCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class TypeTableTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(TypeTableTest, LooksUpTheName) {
    EXPECT_EQ(GetParam().Lookup(GetParam().Value), GetParam().Expected);
}

// Where two rows share a number, the later one wins: S_LIGHT and S_BINARY sit in rows 3 and 4, and
// looking up 3 gives S_BINARY.
INSTANTIATE_TEST_SUITE_P(
    Lookups, TypeTableTest,
    ::testing::Values(TNameCase{"CommandStream", CommandName, 4, "C_STREAM"},
                      TNameCase{"CommandUnknown", CommandName, 5, "NA (5)"},
                      TNameCase{"PresentationLaterRowWins", PresentationName, 3, "S_BINARY"},
                      TNameCase{"PresentationRepeater", PresentationName, 18, "S_ARDUINO_REPEATER_NODE"},
                      TNameCase{"PresentationLast", PresentationName, 39, "S_WATER_QUALITY"},
                      TNameCase{"PresentationUnknown", PresentationName, 40, "NA (40)"},
                      TNameCase{"VariableLaterRowWins", VariableName, 21, "V_HVAC_FLOW_STATE"},
                      TNameCase{"VariableAfterDuplicate", VariableName, 22, "V_HVAC_SPEED"},
                      TNameCase{"VariableLast", VariableName, 56, "V_POWER_FACTOR"},
                      TNameCase{"VariableUnknown", VariableName, 57, "NA (57)"},
                      TNameCase{"InternalDebug", InternalName, 28, "I_DEBUG"},
                      TNameCase{"InternalUnknown", InternalName, 29, "NA (29)"},
                      TNameCase{"StreamValidation", StreamName, 6, "ST_FIRMWARE_VALIDATION_REQUEST"},
                      TNameCase{"PayloadFloat", PayloadTypeName, 7, "FLOAT32"},
                      TNameCase{"PayloadUnknown", PayloadTypeName, 255, "NA (255)"},
                      TNameCase{"OutOfByteRange", CommandName, 300, "NA (300)"},
                      TNameCase{"Negative", CommandName, -1, "NA (-1)"},
                      TNameCase{"NotTruncatedToAByte", CommandName, 256, "NA (256)"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Commands 1 and 2 share the variable table. An unknown command gives N/A without a number, unlike
// the NA (5) of CommandName.
TEST(TypeName, PicksTheTableByCommand) {
    EXPECT_EQ(TypeName(1, 0), "V_TEMP");
    EXPECT_EQ(TypeName(2, 0), "V_TEMP");
    EXPECT_EQ(TypeName(0, 0), "S_DOOR");
    EXPECT_EQ(TypeName(3, 14), "I_GATEWAY_READY");
    EXPECT_EQ(TypeName(4, 2), "ST_FIRMWARE_REQUEST");
    EXPECT_EQ(TypeName(9, 0), "N/A");
    EXPECT_EQ(TypeName(-1, 0), "N/A");
}

TEST(TypeTables, HoldEveryRowInOrder) {
    EXPECT_EQ(CommandTable().Count, 5);
    // The numbers 0 to 39 would fill 40 rows; the shared number 3 makes it 41. The variables
    // likewise need 58 rows for 0 to 56, as 21 is shared.
    EXPECT_EQ(PresentationTable().Count, 41);
    EXPECT_EQ(VariableTable().Count, 58);
    EXPECT_EQ(InternalTable().Count, 29);
    EXPECT_EQ(StreamTable().Count, 8);
    EXPECT_EQ(PayloadTypeTable().Count, 8);
    const TTypeTable s = PresentationTable();
    EXPECT_STREQ(s.Rows[3].Name, "S_LIGHT");
    EXPECT_STREQ(s.Rows[4].Name, "S_BINARY");
}

} // namespace
