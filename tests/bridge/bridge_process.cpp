// A program that bridges until it is killed: the last will is the broker's to publish.
// Usage: bridge_process PORT PREFIX. Prints each state of the bridge on a line of its own.
#include "bridge/uBridge.h"
#include "model/uZarnetComponents.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    std::vector<std::unique_ptr<TNode>> nodes;
    TBridge bridge({&nodes, {}, {}});
    QObject::connect(&bridge, &TBridge::StateChanged, [](TBridgeState state) {
        std::printf("%s\n", BridgeStateName(state).data());
        std::fflush(stdout);
    });
    TBridgeSettings settings;
    settings.Enabled = true;
    settings.Port = uint16_t(QByteArray(argv[1]).toUShort());
    settings.Prefix = argv[2];
    bridge.Apply(settings, "Zarnet", true, {});
    return app.exec();
}
