/*
 * Builds the texts for command line errors and for --version by plain joining of strings. The
 * quotes added around a word leave any quote inside it as typed.
 */
#include "core/uCommandLineText.h"

#include "ZarnetVersion.h"

namespace {

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

} // namespace

std::string UnknownOptionText(std::string_view option) {
    return "unknown option " + Quoted(option);
}

std::string UnexpectedArgumentText(std::string_view word) {
    return "unexpected argument " + Quoted(word);
}

// Program "zarnet replay" with problem "unknown option '-x'" gives "zarnet replay: unknown option
// '-x'", then "Try 'zarnet replay --help'." on a line of its own.
std::string CommandLineErrorText(std::string_view program, std::string_view problem) {
    return std::string(program) + ": " + std::string(problem) + "\nTry " +
           Quoted(std::string(program) + " --help") + ".\n";
}

std::string VersionOptionText(std::string_view program) {
    return std::string(program) + " " + VersionNumberText();
}

std::string VersionNumberText() {
    return std::to_string(ZARNET_VERSION_MAJOR) + "." + std::to_string(ZARNET_VERSION_MINOR) + "." +
           std::to_string(ZARNET_VERSION_RELEASE) + "." + std::to_string(ZARNET_VERSION_BUILD);
}
