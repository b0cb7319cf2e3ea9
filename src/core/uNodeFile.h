#pragma once

#include <string>

class TZarnet;

// The registry kept between runs: an XML file of every node and its sensors.
// Each operation returns an empty text on success, else the reason.
class TNodeFile {
public:
    explicit TNodeFile(TZarnet& core) : Core(core) {}

    // Writes the whole registry, replacing the file in one step.
    std::string SaveNodes(const std::string& fileName);
    // Merges the file into the registry and posts what it adds; a damaged file still gives
    // back the nodes before the damage.
    std::string LoadNodes(const std::string& fileName);

private:
    std::string PreserveDamagedFile(const std::string& fileName);

    TZarnet& Core;
    std::string DamagedFile; // absolute path of a file whose load failed, kept as .bad at its next save
};
