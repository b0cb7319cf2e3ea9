#pragma once

#include <functional>
#include <string>

// What the core needs of a link component. The real ones wrap Qt sockets and ports;
// tests and the console tool hand the core fakes.
class TLinkComponent {
public:
    using ReceiveHandler = std::function<void(const std::string& data)>;
    using StreamStartHandler = std::function<void()>;

    virtual ~TLinkComponent() = default;
    // An empty handler detaches.
    virtual void SetReceiveHandler(ReceiveHandler handler) = 0;
    // Closes the port, or asks the socket to disconnect gracefully.
    virtual void Close() = 0;
    // Called when the link starts a new byte stream (a port opened, a connection made, another
    // relay client served): what the last one left unfinished is no part of the new one.
    // An empty handler detaches; links without such streams need not offer it.
    virtual void SetStreamStartHandler(StreamStartHandler handler) { static_cast<void>(handler); }
};

class TRelayComponent : public TLinkComponent {
public:
    virtual bool HasClient() const = 0;
    virtual void SendToClient(const std::string& data) = 0;
};
