// The update check against an endpoint answering with any bytes: status line, headers, redirects
// and body. Every request goes to a proxy on loopback that answers with the input and hangs up.
// The check always ends once, keeps to its redirect and size bounds, and what it reports agrees.
#include "FuzzCheck.h"
#include "services/uSoftwareUpdate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <memory>

namespace {

// Answers every request with the current input, then closes.
class TAnsweringProxy : public QObject {
public:
    // With no port given, the system picks a free one; LLVMFuzzerInitialize reads it back from
    // Server, so several fuzzers can run side by side.
    TAnsweringProxy() {
        Server.listen(QHostAddress::LocalHost);
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = Server.nextPendingConnection()) {
                client->setParent(this);
                connect(client, &QTcpSocket::readyRead, client, [this, client] {
                    // A request may arrive in several pieces, each raising readyRead. The
                    // "answered" property lets only the first piece count and be answered, so
                    // Requests counts connections rather than reads.
                    if (!client->readAll().isEmpty() && client->property("answered").isNull()) {
                        client->setProperty("answered", true);
                        ++Requests;
                        client->write(Answer);
                        // Closes only after the pending bytes of Answer are written, so the client
                        // gets the input whole and then the end of the connection.
                        client->disconnectFromHost();
                    }
                });
                // Deleted from the event loop, because the socket is still emitting this signal.
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }

    QTcpServer Server;
    QByteArray Answer;
    int Requests = 0;
};

TAnsweringProxy* Proxy = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Static, since sockets and timers need an application object for as long as inputs run.
    static QCoreApplication application(*argc, *argv);
    Proxy = new TAnsweringProxy;
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), Proxy->Server.serverPort()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A deep copy: the answer is sent from the event loop, piece by piece if need be.
    Proxy->Answer = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Proxy->Requests = 0;

    TSoftwareUpdate update;
    update.TimeLimit = std::chrono::milliseconds(2000);
    update.FallbackDownloadURL = QStringLiteral("https://fallback.invalid/");
    int calls = 0;
    bool result = false;
    QEventLoop loop;
    update.CheckForUpdate(QStringLiteral("http://update.invalid/update.php") +
                              TSoftwareUpdate::Query(1, 2, 3, 4),
                          [&](bool ok) {
                              ++calls;
                              result = ok;
                              loop.quit();
                          });
    // Longer than the 2000 ms of TimeLimit, so a check that never ends fails below with 0 calls
    // instead of hanging the fuzzer.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(5000);
    // When the callback has already run inside CheckForUpdate, its quit() found no running loop
    // and had no effect; exec() would then wait out the 5 seconds.
    if (calls == 0)
        loop.exec();
    FUZZ_CHECK(calls == 1, "the check ended %d times", calls);
    // The first request plus one for each redirect followed.
    FUZZ_CHECK(Proxy->Requests <= 1 + TSoftwareUpdate::MaxRedirects, "%d requests", Proxy->Requests);
    if (result) {
        FUZZ_CHECK(update.Document.size() <= TSoftwareUpdate::MaxDocumentBytes,
                   "a document of %lld bytes kept", static_cast<long long>(update.Document.size()));
        FUZZ_CHECK(update.RemoteVersion ==
                       TSoftwareUpdate::ComparisonNumber(update.RemoteMajor, update.RemoteMinor,
                                                         update.RemoteRelease, update.RemoteBuild),
                   "version number and parts disagree");
    } else {
        FUZZ_CHECK(update.RemoteVersion == 0, "a failed check reports a version");
    }
    return 0;
}
