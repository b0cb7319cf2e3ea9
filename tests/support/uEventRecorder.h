#pragma once

#include "core/uFakeLinks.h"
#include "core/uZarnetCore.h"

#include <string>
#include <vector>

// One event, copied while it was posted, as a short readable text:
//   "1 RX: 0;0;3;0;14;"             log line (category, text)
//   "4 #3 5;1;1;0;0;x"              telegram events: message number and the line ("-" for no sensor)
//   "5 7;0;3;0;13;0"                transmit / relay input: the text
//   "11 node=5" / "12 node=5 sensor=1" / "13 node=5 parent=0"
std::string DescribeEvent(const TZARMessage& event);

// A core on fake links whose every event is recorded, the way the window would see it.
class TRecordingCore {
public:
    TRecordingCore();

    // The recorded events since the last call, and forget them.
    std::vector<std::string> Take();

    TFakeLink Serial;
    TFakeLink TCP;
    TFakeRelay Relay;
    TZARMessage Event;
    TZarnet Core;
    std::vector<std::string> Events;
    std::vector<std::string> RelaySent;
};
