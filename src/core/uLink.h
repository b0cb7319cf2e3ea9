#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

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

enum class TLinkState {
    Closed,     // nobody asked for it, or its owner closed it
    Connecting, // opening; no data passes yet
    Open,
    Lost, // it failed to open or went away; Reason tells why
};

struct TLinkStatus {
    TLinkState State = TLinkState::Closed;
    // Lost: why, as a sentence of its own when it never opened ("Could not open device
    // /dev/ttyUSB0"), else the bare cause ("the device hung up").
    std::string Reason;
    std::string Advice; // what the user can do about it, when the link knows
    // Lost because the settings cannot work (no device chosen, an address that does not parse, a
    // login the peer refuses): trying again changes nothing until the user changes them.
    bool SettingsFault = false;
};

// What became of data handed to a gateway link.
enum class TWriteResult {
    Written,
    NotOpen,
    Full,     // the link's output backlog is at its cap: the gateway is not keeping up
    Rejected, // the link cannot carry this data; it has said why through its notices
};

// The reason of an attempt that never opened.
inline std::string ConnectFailureText(std::string_view target, std::string_view cause) {
    return "Could not connect to " + std::string(target) + ": " + std::string(cause);
}

// A link to the gateway as its owner sees it: opened and closed on request, written to, and
// telling its state. The core only reads from it.
class TGatewayLink : public TLinkComponent {
public:
    using StatusHandler = std::function<void(const TLinkStatus& status)>;
    // Lines for the program's log that belong to no state change ("INFO", "Flushing FIFO").
    using NoticeHandler = std::function<void(const std::string& category, const std::string& text)>;

    // Opens with the settings given last. The outcome arrives through the status handler,
    // perhaps before Connect returns. Close (of the base) ends with the state Closed.
    virtual void Connect() = 0;
    // Whole lines, each with its line feed.
    virtual TWriteResult Write(std::string_view data) = 0;
    virtual const TLinkStatus& Status() const = 0;
    // The other end as the user names it: "/dev/ttyUSB0", "192.168.0.5:5003".
    virtual std::string Target() const = 0;
    virtual void SetStatusHandler(StatusHandler handler) = 0;
    virtual void SetNoticeHandler(NoticeHandler handler) = 0;
};

// How a gateway link keeps its state and tells its owner.
template <class TBase> class TGatewayLinkReports : public TBase {
public:
    const TLinkStatus& Status() const override { return Current; }
    void SetStatusHandler(TGatewayLink::StatusHandler handler) override { OnStatus = std::move(handler); }
    void SetNoticeHandler(TGatewayLink::NoticeHandler handler) override { OnNotice = std::move(handler); }

protected:
    void Report(TLinkState state, std::string reason = {}, std::string advice = {}) {
        Current = {state, std::move(reason), std::move(advice)};
        if (OnStatus)
            OnStatus(Current);
    }
    // The settings cannot work: `problem` says what is wrong ("no serial device chosen"), `advice`
    // where to mend it.
    void ReportSettingsFault(std::string problem, std::string advice) {
        Current = {TLinkState::Lost, std::move(problem), std::move(advice), true};
        if (OnStatus)
            OnStatus(Current);
    }
    // An attempt that never opened, in the words of a link that connects to a peer.
    void ReportConnectFailure(std::string_view cause) {
        Report(TLinkState::Lost, ConnectFailureText(this->Target(), cause));
    }
    // A link that was open and is gone, or an attempt that failed.
    void ReportFailure(std::string_view cause) {
        if (Current.State == TLinkState::Open)
            Report(TLinkState::Lost, std::string(cause));
        else
            ReportConnectFailure(cause);
    }
    void Notify(const std::string& category, const std::string& text) const {
        if (OnNotice)
            OnNotice(category, text);
    }

private:
    TLinkStatus Current;
    TGatewayLink::StatusHandler OnStatus;
    TGatewayLink::NoticeHandler OnNotice;
};
