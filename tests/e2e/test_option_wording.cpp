// The three programs word a command line they cannot take the same way, and tell one version.
#include "core/uCommandLineText.h"
#include "uProcessRun.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

// Program is the path that is started, Command the name expected in the message. The two differ
// for subcommands: the replay cases start tools/zarnet/zarnet but expect "zarnet replay".
struct TWordingCase {
    const char* Name;
    const char* Program; // below the build folder
    QStringList Arguments;
    const char* Command; // as the program names itself
    const char* Problem;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case is shown as raw bytes.
void PrintTo(const TWordingCase& wordingCase, std::ostream* out) {
    *out << wordingCase.Name;
}

// Starts from the real environment so that search paths and the like survive, then takes away both
// display variables. The insert replaces an inherited platform, so the window program behaves
// alike on a desktop and on a machine without a screen.
QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

class OptionWording : public ::testing::TestWithParam<TWordingCase> {};

TEST_P(OptionWording, NamesWhatIsWrongAndWhereTheHelpIs) {
    const TWordingCase& c = GetParam();
    // ZARNET_BINARY_DIR must be a string literal, since it is joined to "/" at compile time.
    const TProcessRun run =
        RunProcess(QStringLiteral(ZARNET_BINARY_DIR "/") + c.Program, c.Arguments, WithoutDisplay());
    EXPECT_EQ(run.Status, 2);
    // The whole error output is compared, so one extra line, even a toolkit warning, fails the
    // case. For {"map", "a.xml", "x"} it must read "zarnet map: unexpected argument 'x': one node
    // file at most", then "Try 'zarnet map --help'.", each ended by a line feed.
    EXPECT_EQ(run.Errors.toStdString(),
              std::string(c.Command) + ": " + c.Problem + "\nTry '" + c.Command + " --help'.\n");
    EXPECT_EQ(run.Output, QString());
}

constexpr const char* Window = "src/app/ZARController";
constexpr const char* Zarnet = "tools/zarnet/zarnet";
constexpr const char* Simulator = "tools/zarnet-sim/zarnet-sim";

// The first field becomes part of the test name, so it must be unique here and hold only letters
// and digits. "--bogus=1" has to be reported without its value, and "-bogus" as one word, not as a
// row of single letters.
INSTANTIATE_TEST_SUITE_P(
    Programs, OptionWording,
    ::testing::Values(
        TWordingCase{"WindowUnknown", Window, {"--bogus"}, "ZARController", "unknown option '--bogus'"},
        TWordingCase{"WindowStray", Window, {"x"}, "ZARController", "unexpected argument 'x'"},
        TWordingCase{"ZarnetUnknown", Zarnet, {"--bogus"}, "zarnet", "unknown option '--bogus'"},
        TWordingCase{
            "ReplayUnknown", Zarnet, {"replay", "--bogus"}, "zarnet replay", "unknown option '--bogus'"},
        TWordingCase{
            "ReplaySingleDash", Zarnet, {"replay", "-bogus"}, "zarnet replay", "unknown option '-bogus'"},
        TWordingCase{"ReplayStray",
                     Zarnet,
                     {"replay", "a.txt", "x"},
                     "zarnet replay",
                     "unexpected argument 'x': one input file at most"},
        TWordingCase{
            "HistoryUnknown", Zarnet, {"history", "--bogus"}, "zarnet history", "unknown option '--bogus'"},
        TWordingCase{"FirmwareStray",
                     Zarnet,
                     {"firmware", "Firmware", "x"},
                     "zarnet firmware",
                     "unexpected argument 'x'"},
        TWordingCase{"MapStray",
                     Zarnet,
                     {"map", "a.xml", "x"},
                     "zarnet map",
                     "unexpected argument 'x': one node file at most"},
        TWordingCase{
            "ServeUnknown", Zarnet, {"serve", "--bogus"}, "zarnet serve", "unknown option '--bogus'"},
        TWordingCase{"ServeStray", Zarnet, {"serve", "x"}, "zarnet serve", "unexpected argument 'x'"},
        TWordingCase{"SimulatorUnknown", Simulator, {"--bogus"}, "zarnet-sim", "unknown option '--bogus'"},
        TWordingCase{"SimulatorSingleDash", Simulator, {"-bogus"}, "zarnet-sim", "unknown option '-bogus'"},
        TWordingCase{
            "SimulatorUnknownWithValue", Simulator, {"--bogus=1"}, "zarnet-sim", "unknown option '--bogus'"},
        TWordingCase{"SimulatorStray", Simulator, {"x"}, "zarnet-sim", "unexpected argument 'x'"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The library's own text is checked against the build's version first, then what each program
// prints.
TEST(ProgramVersion, EachProgramTellsTheBuildsFourPartVersion) {
    EXPECT_EQ(VersionNumberText(), QStringLiteral(ZARNET_PROJECT_VERSION).toStdString());
    for (const auto& [program, name] : {std::pair{Window, "ZARController"}, std::pair{Zarnet, "zarnet"},
                                        std::pair{Simulator, "zarnet-sim"}}) {
        const TProcessRun run =
            RunProcess(QStringLiteral(ZARNET_BINARY_DIR "/") + program, {"--version"}, WithoutDisplay());
        EXPECT_EQ(run.Status, 0) << name;
        // The std::string comes first because two plain character pointers cannot be added.
        EXPECT_EQ(run.Output.toStdString(), std::string(name) + " " + ZARNET_PROJECT_VERSION + "\n");
    }
}

} // namespace
