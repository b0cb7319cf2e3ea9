#pragma once

#include "uSimMessage.h"
#include "uSimScheduler.h"

#include <random>
#include <string>

class TSimNode;

// What a node sees of the world around it; the gateway provides it.
class TSimEnvironment {
public:
    virtual ~TSimEnvironment() = default;
    virtual TSimScheduler& Scheduler() = 0;
    virtual std::mt19937& Random() = 0;
    // The node's radio sends a message towards the gateway.
    virtual void Transmit(const TSimNode& from, const TSimMessage& message) = 0;
    // A wait for the controller's answer: the simulated time, but never shorter than what a
    // controller needs in real time, however fast the simulation runs.
    virtual TSimTime ReplyTimeout(TSimTime simulated) const = 0;
    // Scales the report intervals (--rate).
    virtual double IntervalFactor() const = 0;
    // A line for the simulator's console.
    virtual void Note(const std::string& text) = 0;
};
