#pragma once

#include "core/uNodeFile.h"
#include "core/uZarnetCore.h"

#include <QString>
#include <vector>

// The IDs of the nodes a node file adds to a registry of its own (the built-in nodes are every
// core's, so none of them counts); none when the file does not load.
inline std::vector<int> SavedNodes(const QString& file) {
    TZarnet core(nullptr, nullptr, nullptr);
    if (!TNodeFile(core).LoadNodes(file.toStdString()).empty())
        return {};
    std::vector<int> ids;
    for (const auto& node : core.Nodes)
        ids.push_back(node->ID);
    return ids;
}
