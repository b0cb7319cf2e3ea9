#pragma once

#include "core/uLink.h"

#include <functional>
#include <string>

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

// A gateway link that opens at once and takes what is written while it is open.
class TFakeLink : public TGatewayLinkReports<TFakeLinkBase<TGatewayLink>> {
public:
    void Connect() override { Report(TLinkState::Open); }
    void Close() override {
        TFakeLinkBase::Close();
        Report(TLinkState::Closed);
    }
    TWriteResult Write(std::string_view data) override {
        static_cast<void>(data);
        return Status().State == TLinkState::Open ? TWriteResult::Written : TWriteResult::NotOpen;
    }
    std::string Target() const override { return "fake gateway"; }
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
