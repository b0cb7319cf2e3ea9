#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `zarnet history FILE [--node N] [--sensor S] [--since T] [--until T] [--csv|--json]`: the stored
// rows, oldest first. 2 for a bad option or a file that is not a history database, 1 when
// reading fails halfway.
int HistoryCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err);
