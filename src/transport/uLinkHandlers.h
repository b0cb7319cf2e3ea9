#pragma once

#include "core/uLink.h"
#include "transport/uInputSlicer.h"

#include <QByteArray>
#include <string>
#include <utility>

// How a Qt link keeps the core's handlers and hands them what arrived.
template <class TLinkBase> class TLinkHandlers : public TLinkBase {
public:
    using typename TLinkBase::ReceiveHandler;
    using typename TLinkBase::StreamStartHandler;

    // Replaces the earlier handler, so a link has one receiver at a time.
    void SetReceiveHandler(ReceiveHandler handler) override { OnReceive = std::move(handler); }
    void SetStreamStartHandler(StreamStartHandler handler) override { OnStreamStart = std::move(handler); }

protected:
    // At once and whole.
    void Deliver(QByteArrayView data) const {
        if (OnReceive && !data.isEmpty())
            OnReceive(std::string(data.data(), size_t(data.size())));
    }
    // In slices, one per turn of the event loop: for links a burst can come over.
    void DeliverInSlices(const QByteArray& data) { Slices.Append(data); }
    // A new stream begins: what the last one left undelivered is no part of it.
    void StartStream() {
        EndStream();
        if (OnStreamStart)
            OnStreamStart();
    }
    // Our side ended the stream: what it left undelivered is dropped.
    void EndStream() { Slices.Clear(); }

private:
    ReceiveHandler OnReceive;
    StreamStartHandler OnStreamStart;
    TInputSlicer Slices{[this](QByteArrayView slice) { Deliver(slice); }};
};
