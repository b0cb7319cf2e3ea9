#pragma once

#include "transport/uLinkHandlers.h"
#include "transport/uLinkWrite.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

// Why an open failed, for the line after "Could not open device ...".
enum class TOpenFailure { NoDevice, Missing, NoAccess, Busy, Other };

TOpenFailure ClassifyOpenFailure(QSerialPort::SerialPortError error, bool accessible);
// The INFO line that tells the user what went wrong and what to do about it.
QString OpenFailureHint(TOpenFailure failure, const QString& path, const QString& reason,
                        const QString& ownerGroup);

// The gateway's serial link: 8N1, no flow control, bytes passed unchanged.
class TSerialLink : public QObject, public TLinkHandlers<TLinkComponent> {
    Q_OBJECT
public:
    // About 90 s of output at 115200 baud; beyond that the gateway is not keeping up.
    static constexpr qint64 MaxPendingOutput = 1024 * 1024;
    // A device that never stops talking must not hold the GUI thread in the drain.
    static constexpr qint64 MaxDrainBytes = 1024 * 1024;

    struct TOpenResult {
        bool Ok = false;
        QString Error; // "Could not open device <path>"
        QString Hint;  // the reason and the way out
    };

    explicit TSerialLink(QObject* parent = nullptr);
    ~TSerialLink() override;

    void Close() override;

    void SetDevice(const QString& name) { DeviceName = name; }
    QString Device() const { return DeviceName; }
    QString SystemLocation() const;
    // Applied at once when the port is open, else at the next open.
    void SetSpeedIndex(int index);
    static qint32 BaudForIndex(int index);

    TOpenResult Open();
    bool IsOpen() const { return Port.isOpen(); }
    // Discards what the device had buffered; returns the number of bytes dropped.
    qint64 Drain();
    // Data that is not written is dropped.
    TWriteResult Write(const std::string& data);
    qint64 PendingOutput() const { return Port.bytesToWrite(); }

signals:
    // The device went away while open; the port has been closed.
    void Failed(const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PortReadyRead();
    void PortError(QSerialPort::SerialPortError error);
    void Fail(const QString& reason);

    QSerialPort Port;
    QString DeviceName;
    bool Draining = false;
};
