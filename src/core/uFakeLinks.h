#pragma once

#include "core/uLink.h"

#include <functional>
#include <string>
#include <vector>

// Link components without a wire, for the tests and the console tool: data "arrives" through
// Deliver exactly as a real link would hand it to the core's receive handler.
template <class TLinkBase> class TFakeLinkBase : public TLinkBase {
public:
    void SetReceiveHandler(typename TLinkBase::ReceiveHandler handler) override {
        Handler = std::move(handler);
    }
    void Close() override { ++CloseCount; }

    void Deliver(const std::string& data) const {
        if (Handler)
            Handler(data);
    }
    bool Attached() const { return static_cast<bool>(Handler); }

    typename TLinkBase::ReceiveHandler Handler;
    int CloseCount = 0;
};

// A gateway link that opens at once and keeps what is written while it is open.
class TFakeLink : public TGatewayLinkReports<TFakeLinkBase<TGatewayLink>> {
public:
    void Connect() override { Report(TLinkState::Open); }
    void Close() override {
        TFakeLinkBase::Close();
        Report(TLinkState::Closed);
    }
    TWriteResult Write(std::string_view data) override {
        if (Status().State != TLinkState::Open)
            return TWriteResult::NotOpen;
        Written.emplace_back(data);
        return TWriteResult::Written;
    }
    std::string Target() const override { return "fake gateway"; }

    std::vector<std::string> Written;
};

class TFakeRelay : public TFakeLinkBase<TRelayComponent> {
public:
    bool HasClient() const override { return ClientConnected; }
    void SendToClient(const std::string& data) override {
        if (OnSend)
            OnSend(data);
    }

    bool ClientConnected = false;
    // What the core sends to the client.
    std::function<void(const std::string&)> OnSend;
};
