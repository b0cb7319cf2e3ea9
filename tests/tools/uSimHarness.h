#pragma once

#include "core/uFakeLinks.h"
#include "core/uZarnetCore.h"
#include "uSimGateway.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// A simulated network run on simulated time, with its lines collected.
class TSimHarness {
public:
    explicit TSimHarness(const TSimNetworkPlan& plan = DefaultNetwork(), TSimGatewayOptions options = {})
        : Gateway(plan, options) {
        Gateway.OnLine = [this](const std::string& line) { Lines.push_back(line); };
        Gateway.OnNote = [this](const std::string& text) { Notes.push_back(text); };
        Gateway.ControllerConnected();
    }
    virtual ~TSimHarness() = default;

    // Runs the network for a while in small steps; after each step the controller reads what came.
    void Run(TSimTime milliseconds) {
        const TSimTime until = Gateway.Scheduler().Now() + milliseconds;
        while (Gateway.Scheduler().Now() < until) {
            Gateway.AdvanceTo(std::min(until, Gateway.Scheduler().Now() + 10));
            while (FRead < Lines.size())
                OnControllerLine(Lines[FRead++]);
        }
    }
    void Send(const std::string& line) { Gateway.Receive(line + "\n"); }

    bool Saw(const std::string& line) const { return Find(line, 0) != std::string::npos; }
    // The index of the first collected line equal to `line` from `from` on, or npos.
    size_t Find(const std::string& line, size_t from) const {
        const auto found = std::find(
            Lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, Lines.size())), Lines.end(), line);
        return found == Lines.end() ? std::string::npos : static_cast<size_t>(found - Lines.begin());
    }
    size_t CountStartingWith(const std::string& prefix) const {
        return static_cast<size_t>(std::count_if(
            Lines.begin(), Lines.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
    }

    TSimGateway Gateway;
    std::vector<std::string> Lines;
    std::vector<std::string> Notes;

protected:
    virtual void OnControllerLine(const std::string&) {}

private:
    size_t FRead = 0;
};

// The network with the real controller core on the other end of a fake link.
class TSimWithCore : public TSimHarness {
public:
    explicit TSimWithCore(const TSimNetworkPlan& plan = DefaultNetwork(), TSimGatewayOptions options = {})
        : TSimHarness(plan, options), Core(&Serial, &Tcp, &Relay) {
        Core.Event = &Event;
        Core.OnEvent = [this] {
            if (Event.Kind == ZM_TRANSMIT)
                FToGateway.push_back(Event.Text);
            if (OnCoreEvent)
                OnCoreEvent(Event);
            Kinds.push_back(Event.Kind);
            Event.Clear();
        };
        Core.AddDefaultNodes();
    }

    std::function<void(const TZARMessage&)> OnCoreEvent;
    TFakeLink Serial, Tcp;
    TFakeRelay Relay;
    TZARMessage Event;
    TZarnet Core;
    std::vector<int32_t> Kinds;

protected:
    // The core answers through the window's transmit path; its lines reach the gateway after
    // it has returned, as they would over a wire.
    void OnControllerLine(const std::string& line) override {
        Serial.Deliver(line + "\n");
        while (!FToGateway.empty()) {
            const std::string text = FToGateway.front();
            FToGateway.pop_front();
            Send(text);
        }
    }

private:
    std::deque<std::string> FToGateway;
};
