#pragma once

#include "uSimEnvironment.h"
#include "uSimNetworkPlan.h"
#include "uSimNode.h"

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct TSimGatewayOptions {
    bool DebugLog = false;
    uint32_t Seed = 1;
    double IntervalFactor = 1;
    // Simulated milliseconds that a controller needs, in real time, to answer.
    TSimTime ReplyFloor = 0;
};

// The gateway with its radio network: turns node messages into lines for the controller, and
// lines from the controller into radio messages for the nodes.
class TSimGateway : public TSimEnvironment {
public:
    // Longest run of controller data without a line feed that is kept.
    static constexpr size_t MaxPendingBytes = 4096;
    // Radio messages on their way to nodes; a controller that sends faster loses the rest.
    static constexpr int MaxInFlight = 256;

    TSimGateway(const TSimNetworkPlan& plan, TSimGatewayOptions options);
    ~TSimGateway() override;

    // Each line for the controller, without line feed.
    std::function<void(const std::string& line)> OnLine;
    std::function<void(const std::string& text)> OnNote;

    // The first connection switches the network on; later ones hear the ready line again.
    void ControllerConnected();
    void Receive(const std::string& data);
    void AdvanceTo(TSimTime until) { FScheduler.AdvanceTo(until); }
    TSimNode* FindNode(uint8_t id) const;

    TSimScheduler& Scheduler() override { return FScheduler; }
    std::mt19937& Random() override { return FRandom; }
    void Transmit(const TSimNode& from, const TSimMessage& message) override;
    TSimTime ReplyTimeout(TSimTime simulated) const override;
    double IntervalFactor() const override { return FOptions.IntervalFactor; }
    void Note(const std::string& text) override;

private:
    void StartUp();
    void Emit(const TSimMessage& message);
    void Log(const std::string& text);
    void HandleLine(const std::string& line);
    void HandleOwn(const TSimMessage& message);
    void Broadcast(const TSimMessage& message);
    void Forward(const TSimMessage& message);
    // The repeater a node's messages travel through, or none when it talks to the gateway itself.
    const TSimNode* Relay(const TSimNode& node) const;
    // A silent repeater takes the nodes behind it out of reach as well.
    bool InReach(const TSimNode& node) const;
    TSimTime Latency();
    void DeliverLater(TSimNode* target, const TSimMessage& message, TSimTime latency);

    TSimGatewayOptions FOptions;
    TSimScheduler FScheduler;
    std::mt19937 FRandom;
    std::vector<std::unique_ptr<TSimNode>> FNodes;
    std::string FInput;
    bool FOn = false;
    bool FAnySilence = false; // spares the route walk of every message in a network without silences
    int FHeartbeats = 0;
    int FInFlight = 0;
    long long FIgnoredLines = 0;
};
