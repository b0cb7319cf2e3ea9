#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The console front end without its process: args without the program name.
int RunZarnet(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
