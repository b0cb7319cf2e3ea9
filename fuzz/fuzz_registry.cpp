// Received lines mixed with what the window does to the registry and the queue: deleting nodes
// and sensors, queueing held and immediate messages, node commands, parents. After every step
// the queue holds no entry for a node or sensor that is gone, and no node has a gone parent.
#include "FuzzCore.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace {

// A node the fuzzer names, when the registry has it.
TNode* SomeNode(TZarnet& core, FuzzedDataProvider& input) {
    if (core.Nodes.empty())
        return nullptr;
    return core.Nodes[input.ConsumeIntegralInRange<size_t>(0, core.Nodes.size() - 1)].get();
}

TSensor* SomeSensor(TNode* node, FuzzedDataProvider& input) {
    if (node == nullptr || node->Sensors.empty())
        return nullptr;
    return node->Sensors[input.ConsumeIntegralInRange<size_t>(0, node->Sensors.size() - 1)].get();
}

// A line of a node the registry may or may not have, sometimes garbled.
std::string SomeLine(FuzzedDataProvider& input) {
    const int node = input.ConsumeIntegralInRange<int>(0, 12);
    const int child = input.PickValueInArray({0, 1, 2, 255});
    const int command = input.ConsumeIntegralInRange<int>(0, 5);
    const int type = input.ConsumeIntegralInRange<int>(0, 30);
    std::string payload = input.ConsumeRandomLengthString(12);
    for (char& c : payload)
        if (c == '\n' || c == ';')
            c = '0';
    return FormatLine(node, child, command, false, type, payload);
}

void Step(TFuzzCore& fuzz, FuzzedDataProvider& input) {
    TZarnet& core = fuzz.Core;
    TNode* node = SomeNode(core, input);
    switch (input.ConsumeIntegralInRange<int>(0, 10)) {
    case 0:
    case 1:
        core.ProcessLine(SomeLine(input));
        break;
    case 2:
        if (node != nullptr && node->Deletable)
            core.DeleteNode(node);
        break;
    case 3:
        if (TSensor* sensor = SomeSensor(node, input))
            core.DeleteSensor(node, sensor);
        break;
    case 4:
        if (node != nullptr)
            core.ClearSensors(node);
        break;
    case 5:
        if (node != nullptr)
            core.QueueMessage(input.PickValueInArray({0, 1, 4}), node, SomeSensor(node, input),
                              input.ConsumeIntegralInRange<uint8_t>(0, 4), false,
                              input.ConsumeIntegral<uint8_t>(), input.ConsumeRandomLengthString(8));
        break;
    case 6:
        if (node != nullptr) {
            node->Battery = input.ConsumeBool();
            core.RequestHeartbeat(node);
        }
        break;
    case 7:
        if (node != nullptr)
            core.RebootNode(node, input.ConsumeBool());
        break;
    case 8:
        if (node != nullptr)
            core.SetParent(node, input.ConsumeIntegralInRange<uint8_t>(0, 12));
        break;
    case 9:
        core.FlushQueue();
        break;
    default:
        if (node != nullptr)
            core.RequestPresentation(node);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    TFuzzCore fuzz;
    while (input.remaining_bytes() > 0) {
        Step(fuzz, input);
        fuzz.CheckRegistry();
        fuzz.Events.clear();
    }
    return 0;
}
