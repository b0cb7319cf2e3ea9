/*
 * Common base of objects with an ID, a log outlet and a record of when they were last heard. Log
 * forwards to OnLog; Touch sets LastSeen and counts the message.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/uClock.h"

class TBaseClass;

// Sender, category, message.
using TLogHandler =
    std::function<void(TBaseClass* sender, const std::string& category, const std::string& message)>;

class TBaseClass {
public:
    TBaseClass() = default;
    virtual ~TBaseClass() = default;
    TBaseClass(const TBaseClass&) = delete;
    TBaseClass& operator=(const TBaseClass&) = delete;

    void Log(TBaseClass* sender, const std::string& category, const std::string& message) const;
    void Touch();
    // For callers that already read the clock for this message.
    void Touch(TDateTime now);

    // May be empty; Log then drops the line.
    TLogHandler OnLog;
    uint8_t ID = 0;
    TDateTime LastSeen = 0;
    int32_t MessageCount = 0;
    bool Deletable = true;
};
