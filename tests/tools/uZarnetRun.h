#pragma once

#include "uZarnetTool.h"

#include <cstdio>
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

// A shell command line run to its end: whether it started, its status as pclose gives it, and
// what it wrote to standard output.
struct TShellRun {
    bool Started = false;
    int Status = -1;
    std::string Output;
};

inline TShellRun RunShell(const std::string& command) {
    TShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    run.Started = true;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.Output.append(buffer, n);
    run.Status = pclose(pipe);
    return run;
}
