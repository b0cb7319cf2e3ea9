// zarnet-sim: a simulated Zarnet network behind a gateway, for demos and end-to-end tests.
#include "core/uCommandLineText.h"
#include "uSimNetworkPlan.h"
#include "uSimOptions.h"
#include "uSimRunner.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <random>

namespace {

constexpr int ExitBadOptions = 2;
constexpr int ExitLinkFailed = 1;

void Print(const QString& text) {
    // The flush makes each line appear at once even when stdout is a pipe or a file, where it
    // would otherwise sit in the buffer.
    std::printf("zarnet-sim: %s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

void Quit(int) {
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const TSimCommandLine commandLine = ParseSimCommandLine(QCoreApplication::arguments());
    switch (commandLine.Action) {
    case TSimCommandLine::TAction::Help:
    case TSimCommandLine::TAction::Version:
        std::printf("%s\n", commandLine.Text.toLocal8Bit().constData());
        return 0;
    case TSimCommandLine::TAction::Error:
        std::fputs(CommandLineErrorText("zarnet-sim", commandLine.Text.toLocal8Bit().toStdString()).c_str(),
                   stderr);
        return ExitBadOptions;
    case TSimCommandLine::TAction::Run:
        break;
    }
    const TSimOptions& options = commandLine.Options;

    TSimNetworkPlan network = DefaultNetwork();
    if (!options.NetworkFile.isEmpty()) {
        if (const std::string error = LoadNetworkFile(options.NetworkFile.toStdString(), network);
            !error.empty()) {
            std::fprintf(stderr, "zarnet-sim: %s\n", error.c_str());
            return ExitBadOptions;
        }
    }
    for (const TSimSilenceOption& silence : options.Silences) {
        if (const std::string error = SetSilence(network, silence.Node, silence.Silence); !error.empty()) {
            std::fprintf(stderr, "zarnet-sim: --silence: %s\n", error.c_str());
            return ExitBadOptions;
        }
    }
    const uint32_t seed = options.Seed.value_or(std::random_device{}());
    TSimRunner runner(options, network, seed, Print);
    if (const QString error = runner.Start(); !error.isEmpty()) {
        std::fprintf(stderr, "zarnet-sim: %s\n", error.toLocal8Bit().constData());
        return ExitLinkFailed;
    }
    Print(QStringLiteral("%1 nodes, seed %2").arg(network.Nodes.size()).arg(seed));
    std::signal(SIGINT, Quit);
    std::signal(SIGTERM, Quit);
    return QCoreApplication::exec();
}
