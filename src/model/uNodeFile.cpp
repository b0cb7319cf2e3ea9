#include "core/uZarnetCore.h"

// Placeholder until the node file is written.
std::string TZarnet::SaveNodes(const std::string&) { return "not implemented"; }
std::string TZarnet::LoadNodes(const std::string&) { return "not implemented"; }
