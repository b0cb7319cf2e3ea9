#include "core/uZarnetCore.h"

// Placeholder until the gateway's debug log is decoded.
void TZarnet::ParseLogMessage(TZARLogTelegram&, const std::string&) {}
