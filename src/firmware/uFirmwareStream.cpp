#include "core/uZarnetCore.h"

// Placeholder until stream messages are served.
void TZarnet::HandleStream(TZARTelegram&) {}
bool TZarnet::DecodeStreamPayload(const std::string&, TStreamBytes& bytes) {
    bytes.fill(0xFF);
    return false;
}
void TZarnet::SendFirmwareConfig(TNode*) {}
