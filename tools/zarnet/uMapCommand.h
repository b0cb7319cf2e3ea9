#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `zarnet map FILE.xml [--dot|--json]`: the mesh a node file holds, as Graphviz DOT (the default) or
// one JSON object. 2 for a bad option or a file that cannot be read whole.
int MapCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
