#include "core/uZarnetCore.h"

// Placeholder until internal messages are handled.
void TZarnet::HandleInternal(TZARTelegram&) {}
void TZarnet::SetParent(TNode*, uint8_t) {}
