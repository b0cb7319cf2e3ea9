#pragma once

#include "model/uBaseClass.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>

class QNetworkReply;

// Only web addresses are fetched or handed to the browser.
bool IsWebAddress(const QUrl& url);

// Asks the update endpoint for the newest version, without blocking: the answer arrives
// through the callback on the event loop.
class TSoftwareUpdate : public QObject, public TBaseClass {
    Q_OBJECT
public:
    using TDone = std::function<void(bool ok)>;

    static constexpr int MaxRedirects = 5;
    // A reply is a handful of INI lines; anything far larger is not one.
    static constexpr qint64 MaxDocumentBytes = 64 * 1024;

    explicit TSoftwareUpdate(QObject* parent = nullptr);
    ~TSoftwareUpdate() override;

    // done(true) when a reply was downloaded and read.
    void CheckForUpdate(const QString& address, TDone done);
    // done(true) when Document holds a body. A download still running is abandoned first.
    void Download(const QString& address, TDone done);

    static int64_t ComparisonNumber(uint16_t major, uint16_t minor, uint16_t release, uint16_t build);
    static QString Query(uint16_t major, uint16_t minor, uint16_t release, uint16_t build);

    QByteArray Document;
    QString Comment;
    QString DownloadURL;
    int64_t RemoteVersion = 0;
    uint16_t RemoteMajor = 0;
    uint16_t RemoteMinor = 0;
    uint16_t RemoteRelease = 0;
    uint16_t RemoteBuild = 0;

    // Used when the reply has no url key (setting DOWNLOADURL).
    QString FallbackDownloadURL;
    // For the whole download, redirects included.
    std::chrono::milliseconds TimeLimit{15000};

private:
    void Get(const QUrl& url);
    void ReplyFinished();
    void ReplyProgress(qint64 received);
    void Finish(bool ok);
    void ReadReply();

    QNetworkAccessManager Manager;
    QPointer<QNetworkReply> Reply;
    QTimer Deadline;
    QUrl CurrentURL;
    int Redirects = 0;
    TDone OnDone;
};
