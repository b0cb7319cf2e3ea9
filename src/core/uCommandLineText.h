#pragma once

#include <string>
#include <string_view>

// How every program of the project words what its command line asks and what it cannot take,
// so that each tells a mistyped option or a word too many the same way.
std::string UnknownOptionText(std::string_view option);    // unknown option '--bogus'
std::string UnexpectedArgumentText(std::string_view word); // unexpected argument 'x'
// The lines for standard error: "PROGRAM: PROBLEM", then where the usage is told. `program` may
// name a subcommand ("zarnet replay").
std::string CommandLineErrorText(std::string_view program, std::string_view problem);
// What --version prints: the program's name and the build's four-part version.
std::string VersionOptionText(std::string_view program);
// The build's version as its parts read, major to build: "0.9.0.1".
std::string VersionNumberText();
