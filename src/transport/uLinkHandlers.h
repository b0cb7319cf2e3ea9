/*
 * Stores a link's two handlers and calls them on its behalf; without a receive handler arriving
 * data is dropped, and empty data is not passed on.
 */
#pragma once

#include "core/uLink.h"

#include <QByteArray>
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
    void Deliver(const QByteArray& data) const {
        if (OnReceive && !data.isEmpty())
            OnReceive(data.toStdString());
    }
    void StartStream() const {
        if (OnStreamStart)
            OnStreamStart();
    }

private:
    ReceiveHandler OnReceive;
    StreamStartHandler OnStreamStart;
};
