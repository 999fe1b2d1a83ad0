// HttpGet: one HTTP/1.1 GET of a whole document, over a socket of its own, with hard limits that a
// hostile server cannot stretch: one deadline from the request to the end whatever flows, a cap on the
// bytes of the response head and on the body as it arrives, a bounded number of redirects. Through an
// HTTP proxy, a plain http request goes to the proxy whole ("GET http://host/path"), and https gets a
// tunnel (CONNECT) with TLS to the server itself inside it. The same client speaks the other methods a
// calendar server needs (PROPFIND, PUT, DELETE, ...) under the same limits.
#pragma once

#include "ProxySettings.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

class QTcpSocket;

namespace memvela {

class HttpGet : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int deadlineMs = 30000;
        qint64 maxBodyBytes = 4 * 1024 * 1024;
        qint64 maxHeadBytes = 64 * 1024; // status line and headers, redirects and 1xx answers included
        int maxRedirects = 10;
    };

    HttpGet(const QUrl& url, const Limits& limits, bool noCache, QObject* parent = nullptr);
    ~HttpGet() override;

    // The proxies to use, chosen again for each address a redirect leads to; none by default.
    void setProxies(const ProxySettings& proxies) { m_proxies = proxies; }

    // Another method than GET, with header lines of its own ("Name: value\r\n" each) and a body. Such a
    // request finishes with the answer whatever its status (status(), header()), and follows a redirect
    // only within its origin, since its headers may carry a login: a redirect elsewhere is its answer.
    void setRequest(const QByteArray& method, const QByteArray& headers, const QByteArray& body);
    // The status and a header (name in lower case) of the final answer; 0 and empty before one came.
    int status() const { return m_status; }
    QByteArray header(const QByteArray& lowerName) const;

    // Signals come from the event loop only, never from within start().
    void start();
    // Ends the read at once, without any signal.
    void abort();

signals:
    void redirected(const QUrl& to);
    // Body bytes so far and the announced length (-1 when none was announced).
    void progress(qint64 received, qint64 total);
    // Exactly once per started read unless aborted; the body is meaningful when ok.
    void finished(bool ok, const QByteArray& body, const QString& reason);

private:
    enum class Phase { Tunnel, Head, Body, Done };
    enum class BodyMode { Length, Chunked, UntilClose };
    enum class ChunkState { Size, Data, DataEnd, Trailer };

    void connectTo(const QUrl& url);
    void sendRequest();
    void sendConnect();
    bool takeTunnelAnswer();
    QByteArray proxyAuthorization() const;
    void onReadyRead();
    void onClosed();
    void feed(QByteArray data);
    bool takeHead();
    void feedBody(const QByteArray& data);
    bool readLine(const QByteArray& data, qsizetype& i, QByteArrayView& line);
    void succeed();
    void fail(const QString& reason);
    void dropSocket();

    QUrl m_url;
    ProxySettings m_proxies;
    QUrl m_proxy; // the one in use for m_url; empty when direct
    Limits m_limits;
    bool m_noCache;
    QByteArray m_method = "GET";
    QByteArray m_requestHeaders;
    QByteArray m_requestBody;
    bool m_anyStatus = false;
    int m_status = 0;
    QList<std::pair<QByteArray, QByteArray>> m_answerHeaders;
    QTimer m_deadline;
    QTcpSocket* m_socket = nullptr;
    int m_redirects = 0;
    qint64 m_headBytes = 0; // of earlier heads (redirects, 1xx)

    Phase m_phase = Phase::Head;
    QByteArray m_head;
    qsizetype m_headScanned = 0; // bytes of m_head already searched for the end of the head
    BodyMode m_mode = BodyMode::UntilClose;
    qint64 m_length = -1;
    qint64 m_arrived = 0; // body bytes as they came, chunk framing included
    QByteArray m_body;
    ChunkState m_chunkState = ChunkState::Size;
    qint64 m_chunkLeft = 0;
    QByteArray m_line;        // a line split between two reads
    bool m_lineTaken = false; // m_line was handed out whole and is cleared at the next line
};

} // namespace memvela
