#pragma once

#include "uEventRecorder.h"

#include <gtest/gtest.h>

// A recording core with the clock fixed, started as the program starts it.
class CoreTest : public ::testing::Test {
protected:
    static constexpr TDateTime FixedNow = 46023.5; // 2026-01-01 12:00

    CoreTest() {
        FixClock(TFixedTime{FixedNow, FixedNow});
        Recorder.Core.AddDefaultNodes();
        Recorder.Take();
    }
    ~CoreTest() override { FixClock(std::nullopt); }

    std::vector<std::string> Feed(const std::string& data) {
        Recorder.Serial.Deliver(data);
        return Recorder.Take();
    }

    TRecordingCore Recorder;
    TZarnet& Core = Recorder.Core;
};
