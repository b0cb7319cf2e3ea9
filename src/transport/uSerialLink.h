#pragma once

#include "transport/uLinkHandlers.h"
#include "transport/uLinkWrite.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <optional>

// Why an open failed, for the line after "Could not open device ...".
enum class TOpenFailure { Missing, NoAccess, Busy, Other };

TOpenFailure ClassifyOpenFailure(QSerialPort::SerialPortError error, bool accessible);
// The INFO line that tells the user what went wrong and what to do about it.
QString OpenFailureHint(TOpenFailure failure, const QString& path, const QString& reason,
                        const QString& ownerGroup);

// The gateway's serial link: 8N1, no flow control, bytes passed unchanged.
class TSerialLink : public QObject, public TLinkHandlers<TGatewayLinkReports<TGatewayLink>> {
    Q_OBJECT
public:
    // About 90 s of output at 115200 baud; beyond that the gateway is not keeping up.
    static constexpr qint64 MaxPendingOutput = 1024 * 1024;
    // A device that never stops talking must not hold the GUI thread in the drain.
    static constexpr qint64 MaxDrainBytes = 1024 * 1024;

    explicit TSerialLink(QObject* parent = nullptr);
    ~TSerialLink() override;

    // Opens, drains what the device had buffered, then reports the link open; or lost, with
    // "Could not open device <path>" as the reason and what to do about it as the advice. Without
    // a device there is nothing to open: the settings are at fault.
    void Connect() override;
    void Close() override;
    std::string Target() const override { return DeviceName.toStdString(); }

    void SetDevice(const QString& name) { DeviceName = name; }
    // Applied at once when the port is open, else at the next open.
    void SetSpeedIndex(int index);
    static qint32 BaudForIndex(int index);

    // Data that is not written is dropped.
    TWriteResult Write(std::string_view data) override;
    qint64 PendingOutput() const { return Port.bytesToWrite(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The device's path: a bare name such as ttyUSB0 lies in /dev.
    QString SystemLocation() const;
    // Why the port did not open and what to do about it; nothing once it is open.
    std::optional<QString> Open();
    // Discards what the device had buffered.
    void Drain();
    void PortReadyRead();
    void PortError(QSerialPort::SerialPortError error);
    void Fail(const QString& reason);

    QSerialPort Port;
    QString DeviceName;
    bool Draining = false;
};
