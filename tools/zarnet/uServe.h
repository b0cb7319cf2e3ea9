#pragma once

#include "services/uAppPaths.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class TController;

// The service's log: "CATEGORY text", a line at a time and each at once, as journald stamps a
// line when it comes. Bytes from the network are shown as the grids show them: a control byte or
// one of no UTF-8 character would make the journal keep the line as unreadable data.
class TConsoleLog {
public:
    explicit TConsoleLog(std::ostream& out) : Out(out) {}
    void Line(const std::string& category, const std::string& text);

private:
    std::ostream& Out;
    std::string Visible;
};

// The service without its process (main(), the event loop, the signals), which the benchmarks
// run as it is.
class TService {
public:
    TService(TProgramFiles files, std::ostream& out);
    ~TService();
    TService(const TService&) = delete;
    TService& operator=(const TService&) = delete;

    // The controller on the settings file, its link being opened; false, with the one ERROR line
    // logged, when the settings cannot run it. The relay starts once the link is open.
    bool Start(bool relay);
    // Saves; the exit status.
    int Stop();
    TController& Controller() const { return *Network; }

private:
    TProgramFiles Files;
    TConsoleLog Console;
    std::unique_ptr<TController> Network;
};

// `zarnet serve [--ini FILE] [--relay]`: the controller without a window, for systemd or a console.
// Returns 0 once a termination signal ended it with everything saved, 1 when the settings cannot
// run it or the node file could not be saved, 2 for a bad option.
int ServeCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                 std::ostream& err);
