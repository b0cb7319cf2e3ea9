#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `zarnet serve [--ini FILE] [--relay]`: the controller without a window, for systemd or a console.
// Returns 0 once a termination signal ended it with everything saved, 1 when the settings cannot
// run it or the node file could not be saved, 2 for a bad option.
int ServeCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                 std::ostream& err);
