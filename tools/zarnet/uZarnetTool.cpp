/*
 * Picks the subcommand named by the first argument and passes the remaining arguments and the
 * streams on to it; its return value becomes the exit status. One table feeds both the lookup and
 * the usage text, so an entry added there is found and listed at once.
 */
#include "uZarnetTool.h"

#include "core/uCommandLineText.h"
#include "uFirmwareCommands.h"
#include "uHistoryCommand.h"
#include "uMapCommand.h"
#include "uReplay.h"
#include "uServe.h"

#include <algorithm>
#include <functional>
#include <ostream>

namespace {

struct TSubcommand {
    const char* Name;
    const char* Usage;
    std::function<int(const std::vector<std::string>&, std::istream&, std::ostream&, std::ostream&)> Run;
};

int Replay(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    TReplay replay(out, err);
    return replay.Run(args, in);
}

// Built at the first call and kept, so references into it stay valid; the usage text lists the
// entries in this order.
const std::vector<TSubcommand>& Subcommands() {
    static const std::vector<TSubcommand> subcommands = {
        {"replay", "replay [options] [FILE]", Replay},
        {"firmware", "firmware DIR", FirmwareCommand},
        {"hwinfo", "hwinfo TEXT", HardwareInfoCommand},
        {"history",
         "history FILE|URI [--network NAME] [--node N] [--sensor S] [--since T] [--until T] "
         "[--csv|--json]",
         HistoryCommand},
        {"map", "map FILE.xml [--dot|--json]", MapCommand},
        {"serve", "serve [--ini FILE] [--relay]", ServeCommand},
    };
    return subcommands;
}

// Stream and status are chosen together by the caller: help that was asked for goes to out with 0,
// a missing subcommand to err with 2.
int Usage(std::ostream& stream, int status) {
    stream << "usage:\n";
    for (const auto& subcommand : Subcommands())
        stream << "  zarnet " << subcommand.Usage << '\n';
    stream << "  zarnet -h, --help\n"
              "  zarnet -v, --version\n"
              "'zarnet replay --help' lists the options and directives of a replay.\n"
              "'zarnet serve --help' tells what the service does.\n";
    return status;
}

} // namespace

int RunZarnet(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.empty())
        return Usage(err, 2);
    // Only the first argument is tested, so "replay --help" still reaches the replay.
    if (args[0] == "--help" || args[0] == "-h")
        return Usage(out, 0);
    if (args[0] == "--version" || args[0] == "-v") {
        out << VersionOptionText("zarnet") << '\n';
        return 0;
    }
    const auto& subcommands = Subcommands();
    const auto found = std::find_if(subcommands.begin(), subcommands.end(),
                                    [&args](const auto& s) { return args[0] == s.Name; });
    if (found == subcommands.end()) {
        // "--foo" is reported as an unknown option, "foo" as an unknown subcommand.
        const std::string problem =
            args[0].starts_with('-') ? UnknownOptionText(args[0]) : "unknown subcommand '" + args[0] + "'";
        err << CommandLineErrorText("zarnet", problem);
        return 2;
    }
    // Drops the subcommand's own name: {"map", "a.xml", "--dot"} runs MapCommand with {"a.xml",
    // "--dot"}.
    return found->Run({args.begin() + 1, args.end()}, in, out, err);
}
