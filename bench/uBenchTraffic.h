#pragma once

#include <QByteArray>
#include <string>
#include <vector>

// The gateway traffic the benchmarks of the window and the service send, each line with its
// line feed.

// A busy network: sensor values from twenty nodes, housekeeping and the gateway's trace.
inline std::vector<std::string> TrafficMix() {
    std::vector<std::string> lines;
    for (int node = 1; node <= 20; ++node) {
        const std::string id = std::to_string(node);
        lines.push_back(id + ";0;1;0;0;21." + std::to_string(node % 10) + "\n");
        lines.push_back(id + ";1;1;0;1;6" + std::to_string(node % 10) + ".5\n");
        lines.push_back(id + ";2;1;0;2;1\n");
        lines.push_back(id + ";255;3;0;0;8" + std::to_string(node % 10) + "\n");
    }
    lines.push_back("0;255;3;0;9;read: 1-1-0 s=0,c=1,t=0,pt=7,l=5,sg=0:21.5\n");
    lines.push_back("0;255;3;0;14;Gateway startup complete.\n");
    return lines;
}

// Nodes 1..nodes, each with children 0..children-1, presenting themselves.
inline std::vector<std::string> Presentations(int nodes, int children) {
    std::vector<std::string> lines;
    for (int node = 1; node <= nodes; ++node) {
        const std::string id = std::to_string(node);
        lines.push_back(id + ";255;0;0;17;2.3.0\n");
        lines.push_back(id + ";255;3;0;11;Sensor node\n");
        lines.push_back(id + ";255;3;0;12;1.0\n");
        for (int child = 0; child < children; ++child)
            lines.push_back(id + ";" + std::to_string(child) + ";0;0;6;Temperature " + std::to_string(child) +
                            "\n");
    }
    return lines;
}

inline std::vector<std::string> Values(int nodes, int children) {
    std::vector<std::string> lines;
    for (int node = 1; node <= nodes; ++node)
        for (int child = 0; child < children; ++child)
            lines.push_back(std::to_string(node) + ";" + std::to_string(child) + ";1;0;0;21.5\n");
    return lines;
}

inline QByteArray Joined(const std::vector<std::string>& lines) {
    QByteArray bytes;
    for (const std::string& line : lines)
        bytes += QByteArray::fromStdString(line);
    return bytes;
}

// About 2 MB at once: the traffic mix over and over, BurstLines lines.
constexpr int BurstLines = 80'000;
inline QByteArray TrafficBurst() {
    const std::vector<std::string> mix = TrafficMix();
    std::vector<std::string> lines;
    for (int i = 0; i < BurstLines; ++i)
        lines.push_back(mix[static_cast<size_t>(i) % mix.size()]);
    return Joined(lines);
}
