#pragma once

#include "uSimFaults.h"
#include "uSimGateway.h"
#include "uSimLinks.h"
#include "uSimOptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

// Runs a simulated network on a link in real time: the clock, the faults, the connection.
class TSimRunner : public QObject {
    Q_OBJECT
public:
    TSimRunner(const TSimOptions& options, const TSimNetworkPlan& plan, uint32_t seed,
               std::function<void(const QString&)> print, QObject* parent = nullptr);
    ~TSimRunner() override;
    // Opens the link; returns an empty text, or why it could not.
    QString Start();

    // The report interval factor that gives about `rate` lines per real second.
    static double IntervalFactorFor(const TSimNetworkPlan& plan, double rate, double timeScale);

private:
    void Tick();
    void Deliver(const std::string& line);
    void WriteChunks();
    void ControllerConnected();

    TSimOptions FOptions;
    std::function<void(const QString&)> FPrint;
    std::unique_ptr<TSimLink> FLink;
    TSimGateway FGateway;
    TSimFaults FFaults;
    QElapsedTimer FElapsed;
    QTimer FClock;
    QTimer FChunkTimer;
    QTimer FDisconnect;
    std::deque<QByteArray> FChunks;
};
