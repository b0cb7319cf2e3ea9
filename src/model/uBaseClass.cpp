/*
 * Passes log lines to the handler, if one is set, and counts messages with the time of the latest.
 */
#include "model/uBaseClass.h"

void TBaseClass::Log(TBaseClass* sender, const std::string& category, const std::string& message) const {
    if (OnLog)
        OnLog(sender, category, message);
}

void TBaseClass::Touch() {
    Touch(Now());
}

void TBaseClass::Touch(TDateTime now) {
    LastSeen = now;
    ++MessageCount;
}
