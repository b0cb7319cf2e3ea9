#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QTimer>
#include <functional>

// Hands what a link received on in bounded slices: the first at once, each further one on a
// later turn of the event loop, so a gateway emptying its backlog never holds the GUI thread
// for long. Bytes keep their order, and none is lost unless the stream is ended with Clear.
class TInputSlicer {
public:
    // About 500 lines: a few milliseconds of work for the window, and few turns for a burst.
    static constexpr qsizetype SliceBytes = 16 * 1024;
    using Receiver = std::function<void(QByteArrayView slice)>;

    explicit TInputSlicer(Receiver receiver);

    void Append(const QByteArray& data);
    // Drops what has not been handed on: it belongs to a stream that has ended.
    void Clear();

private:
    void HandOnSlice();

    Receiver OnSlice;
    QByteArray Buffer;
    QTimer NextSlice;
};
