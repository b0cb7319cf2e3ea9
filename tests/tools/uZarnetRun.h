#pragma once

#include "uZarnetTool.h"

#include <sstream>
#include <string>
#include <vector>

// One run of the zarnet console tool: exit status, the lines of standard output, standard error.
struct TRun {
    int Status;
    std::vector<std::string> Lines;
    std::string Err;
};

inline TRun Zarnet(const std::vector<std::string>& args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    TRun run{RunZarnet(args, in, out, err), {}, err.str()};
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        run.Lines.push_back(line);
    return run;
}
