#pragma once

#include <functional>
#include <string>

// What the core needs of a link component. The real ones wrap Qt sockets and ports;
// tests and the console tool hand the core fakes.
class TLinkComponent {
public:
    using ReceiveHandler = std::function<void(const std::string& data)>;

    virtual ~TLinkComponent() = default;
    // An empty handler detaches.
    virtual void SetReceiveHandler(ReceiveHandler handler) = 0;
    // Closes the port, or asks the socket to disconnect gracefully.
    virtual void Close() = 0;
};

class TRelayComponent : public TLinkComponent {
public:
    virtual bool HasClient() const = 0;
    virtual void SendToClient(const std::string& data) = 0;
};
