/*
 * Fetches a small INI document over HTTP and reads a version, a comment and a download address
 * from it. CheckForUpdate wraps the caller's callback so that ReadReply runs before it; Download
 * starts the deadline and the first Get, and ReplyFinished either takes the body or calls Get
 * again for a redirect. Success, failure, timeout and an oversized body all end in Finish, which
 * releases the reply and calls the callback.
 */
#include "services/uSoftwareUpdate.h"

#include "services/uIniFile.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const std::string General = "general";
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 307;
}

uint16_t Low16(int value) {
    // Keeps the low 16 bits: 65537 becomes 1.
    return static_cast<uint16_t>(value);
}

} // namespace

bool IsWebAddress(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

TSoftwareUpdate::TSoftwareUpdate(QObject* parent) : QObject(parent) {
    Deadline.setSingleShot(true);
    connect(&Deadline, &QTimer::timeout, this, [this] { Finish(false); });
}

TSoftwareUpdate::~TSoftwareUpdate() {
    // Dropped first, so that Finish calls no callback while the object is being destroyed.
    OnDone = nullptr;
    Finish(false);
}

int64_t TSoftwareUpdate::ComparisonNumber(uint16_t major, uint16_t minor, uint16_t release, uint16_t build) {
    const uint64_t number = uint64_t(major) << 48 | uint64_t(minor) << 32 | uint64_t(release) << 16 | build;
    return static_cast<int64_t>(number);
}

QString TSoftwareUpdate::Query(uint16_t major, uint16_t minor, uint16_t release, uint16_t build) {
    return QStringLiteral("?current=%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

void TSoftwareUpdate::CheckForUpdate(const QString& address, TDone done) {
    // After a failed check RemoteVersion stays 0 and both texts empty, while the four version
    // parts keep their earlier values.
    RemoteVersion = 0;
    Comment.clear();
    DownloadURL.clear();
    Download(address, [this, done = std::move(done)](bool ok) {
        if (ok)
            ReadReply();
        if (done)
            done(ok);
    });
}

void TSoftwareUpdate::ReadReply() {
    // Endpoint scripts saved by some editors start their output with a UTF-8 byte order mark.
    const QByteArray text = Document.startsWith(Utf8Bom) ? Document.sliced(Utf8Bom.size()) : Document;
    const TIniFile reply = TIniFile::FromBytes(text);
    RemoteMajor = Low16(reply.ReadInteger(General, "major", 0));
    RemoteMinor = Low16(reply.ReadInteger(General, "minor", 0));
    RemoteRelease = Low16(reply.ReadInteger(General, "release", 0));
    RemoteBuild = Low16(reply.ReadInteger(General, "build", 0));
    Comment = QString::fromStdString(reply.ReadString(General, "comment", ""));
    DownloadURL = QString::fromStdString(reply.ReadString(General, "url", FallbackDownloadURL.toStdString()));
    RemoteVersion = ComparisonNumber(RemoteMajor, RemoteMinor, RemoteRelease, RemoteBuild);
}

void TSoftwareUpdate::Download(const QString& address, TDone done) {
    // An earlier caller still waiting gets done(false) here, before its callback is replaced.
    Finish(false);
    OnDone = std::move(done);
    Redirects = 0;
    Deadline.start(TimeLimit);
    Get(QUrl(address));
}

void TSoftwareUpdate::Get(const QUrl& url) {
    // A redirect must not lead the check to a local file or another kind of resource.
    if (!IsWebAddress(url)) {
        // A zero timeout fails the download from the event loop, so done is not called while
        // Download is still running.
        Deadline.start(0);
        return;
    }
    CurrentURL = url;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    Reply = Manager.get(request);
    connect(Reply, &QNetworkReply::finished, this, &TSoftwareUpdate::ReplyFinished);
    connect(Reply, &QNetworkReply::downloadProgress, this, &TSoftwareUpdate::ReplyProgress);
}

void TSoftwareUpdate::ReplyProgress(qint64 received) {
    if (received > MaxDocumentBytes)
        Finish(false);
}

void TSoftwareUpdate::ReplyFinished() {
    const int status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP status toInt() gives 0, which counts as a failure.
    if (status >= 1 && status <= 300 && Reply->error() == QNetworkReply::NoError) {
        Document = Reply->readAll();
        Finish(true);
        return;
    }
    const QByteArray location = Reply->rawHeader("Location");
    // The count goes up only for a redirect that names a target; with MaxRedirects at 5 the sixth
    // one fails.
    if (!IsRedirect(status) || location.isEmpty() || ++Redirects > MaxRedirects) {
        Finish(false);
        return;
    }
    Reply->disconnect(this);
    Reply->deleteLater();
    // A relative target such as "/v2" keeps the host of the current address.
    Get(CurrentURL.resolved(QUrl::fromEncoded(location.trimmed())));
}

void TSoftwareUpdate::Finish(bool ok) {
    Deadline.stop();
    if (Reply) {
        // Disconnected first, because abort() can emit finished and would lead back into
        // ReplyFinished.
        Reply->disconnect(this);
        Reply->abort();
        Reply->deleteLater();
        Reply = nullptr;
    }
    // OnDone is emptied before the call, so a callback runs once and may itself start the next
    // download.
    if (TDone done = std::exchange(OnDone, nullptr))
        done(ok);
}
