// The console front end's replay: any bytes as the capture, directives included. It ends with
// status 0, printing one JSON object per line and the counters last.
#include "FuzzCheck.h"
#include "uZarnetTool.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out, err;
    const int status = RunZarnet({"replay", "--quiet", "--now", "2026-01-01T12:00:00"}, in, out, err);
    FUZZ_CHECK(status == 0, "status %d: %s", status, err.str().c_str());
    std::istringstream lines(out.str());
    std::string line, last;
    while (std::getline(lines, line)) {
        FUZZ_CHECK(line.size() >= 2 && line.front() == '{' && line.back() == '}', "not a JSON object: %s",
                   line.c_str());
        last = line;
    }
    FUZZ_CHECK(last.starts_with("{\"RxCount\":"), "the counters are not last: %s", last.c_str());
    return 0;
}
