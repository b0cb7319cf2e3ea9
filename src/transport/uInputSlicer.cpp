#include "transport/uInputSlicer.h"

#include <utility>

TInputSlicer::TInputSlicer(Receiver receiver) : OnSlice(std::move(receiver)) {
    NextSlice.setSingleShot(true);
    NextSlice.setInterval(0);
    QObject::connect(&NextSlice, &QTimer::timeout, [this] { HandOnSlice(); });
}

void TInputSlicer::Append(const QByteArray& data) {
    if (data.isEmpty())
        return;
    // With bytes still waiting, a slice is due on the next turn and the new ones queue behind.
    const bool idle = Buffer.isEmpty();
    Buffer.append(data);
    if (idle)
        HandOnSlice();
}

void TInputSlicer::Clear() {
    NextSlice.stop();
    Buffer.clear();
}

void TInputSlicer::HandOnSlice() {
    // Taken out before the receiver runs, so it may append or clear meanwhile.
    QByteArray slice;
    if (Buffer.size() <= SliceBytes) {
        slice.swap(Buffer);
    } else {
        slice = Buffer.first(SliceBytes);
        Buffer.remove(0, SliceBytes); // cheap at the front: Qt moves the start, not the bytes
    }
    OnSlice(slice);
    if (!Buffer.isEmpty() && !NextSlice.isActive())
        NextSlice.start();
}
