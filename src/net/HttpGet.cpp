// HttpGet: a deliberately small HTTP/1.1 client. Qt's network access manager measures only silence and
// parses response heads of any size, so a server that keeps talking could hold a read open and grow it
// without end; here every byte is counted as it arrives.
#include "HttpGet.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <algorithm>
#include <utility>
#ifndef QT_NO_SSL
#include <QSslSocket>
#endif

namespace memvela {

namespace {

// The socket reads at most this much ahead of us, which bounds what one burst can cost.
constexpr qint64 kReadChunk = 256 * 1024;
// A chunk-size or trailer line; real ones are a few bytes.
constexpr qsizetype kMaxLineBytes = 4096;

// The hexadecimal size at the start of a chunk line, up to an extension (";..."); -1 when there is none.
qint64 chunkSize(QByteArrayView line)
{
    line = line.trimmed();
    qint64 size = 0;
    qsizetype digits = 0;
    for (; digits < line.size(); ++digits) {
        const char c = line[digits];
        const int v = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (v < 0)
            break;
        if (digits == 15)
            return -1; // beyond any cap
        size = size * 16 + v;
    }
    const QByteArrayView rest = line.sliced(digits).trimmed();
    if (digits == 0 || (!rest.isEmpty() && rest.front() != ';'))
        return -1;
    return size;
}

// Where the head in buffer ends, searching from `from` on: at the first empty line ("\r\n\r\n", or bare
// "\n\n"), whose line ends take endLength bytes; -1 while there is none.
qsizetype headEnd(const QByteArray& buffer, qsizetype from, qsizetype& endLength)
{
    const qsizetype n = buffer.size();
    for (qsizetype i = std::max<qsizetype>(from, 0); i < n; ++i) {
        if (buffer[i] != '\n')
            continue;
        if (i + 1 < n && buffer[i + 1] == '\n') {
            endLength = 2;
            return i;
        }
        if (i + 2 < n && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') {
            endLength = 3;
            return i;
        }
    }
    return -1;
}

// The status of "HTTP/1.x NNN ..."; 0 when the line is no such thing.
int statusOf(const QByteArray& line)
{
    const QByteArray statusLine = line.trimmed();
    const QList<QByteArray> parts = statusLine.split(' ');
    bool numeric = false;
    const int status = parts.size() >= 2 ? parts[1].toInt(&numeric) : 0;
    if (!statusLine.startsWith("HTTP/1.") || !numeric || parts[1].size() != 3)
        return 0;
    return status;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

HttpGet::HttpGet(const QUrl& url, const Limits& limits, bool noCache, QObject* parent)
    : QObject(parent), m_url(url), m_limits(limits), m_noCache(noCache)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { fail(QStringLiteral("deadline passed")); });
}

HttpGet::~HttpGet()
{
    abort();
}

void HttpGet::setRequest(const QByteArray& method, const QByteArray& headers, const QByteArray& body)
{
    m_method = method;
    m_requestHeaders = headers;
    m_requestBody = body;
    m_anyStatus = true;
}

QByteArray HttpGet::header(const QByteArray& lowerName) const
{
    for (const auto& [name, value] : m_answerHeaders) {
        if (name == lowerName)
            return value;
    }
    return {};
}

void HttpGet::start()
{
    m_deadline.start(m_limits.deadlineMs);
    // Connecting can report an error at once; the caller must have returned before any signal.
    QMetaObject::invokeMethod(
        this, [this] { connectTo(m_url); }, Qt::QueuedConnection);
}

void HttpGet::abort()
{
    m_phase = Phase::Done;
    m_deadline.stop();
    dropSocket();
}

void HttpGet::dropSocket()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void HttpGet::connectTo(const QUrl& url)
{
    if (m_phase == Phase::Done)
        return;
    dropSocket();
    m_url = url;
    m_phase = Phase::Head;
    m_head.clear();
    m_headScanned = 0;
    m_body.clear();
    m_line.clear();
    m_lineTaken = false;
    m_arrived = 0;
    m_length = -1;
    m_mode = BodyMode::UntilClose;
    m_chunkState = ChunkState::Size;

    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    m_proxy = m_proxies.ProxyFor(url);
    if (!m_proxy.isEmpty() && (m_proxy.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 ||
                               m_proxy.host().isEmpty())) {
        fail(QStringLiteral("unsupported proxy %1").arg(m_proxy.toString(QUrl::RemoveUserInfo)));
        return;
    }
#ifdef QT_NO_SSL
    if (secure) {
        fail(QStringLiteral("no TLS available"));
        return;
    }
    m_socket = new QTcpSocket(this);
#else
    if (secure && !QSslSocket::supportsSsl()) {
        fail(QStringLiteral("no TLS available"));
        return;
    }
    m_socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
#endif
    // The proxy, if any, is spoken to here; Qt's own would tunnel plain http too, which proxies refuse.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socket->setReadBufferSize(kReadChunk);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpGet::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpGet::onClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            onClosed();
        else if (m_socket)
            fail(m_socket->errorString());
    });
    const quint16 port = quint16(url.port(secure ? 443 : 80));
#ifndef QT_NO_SSL
    if (secure) {
        auto* ssl = static_cast<QSslSocket*>(m_socket);
        connect(ssl, &QSslSocket::encrypted, this, &HttpGet::sendRequest);
        connect(ssl, &QSslSocket::sslErrors, this, [this] { fail(QStringLiteral("TLS error")); });
        if (m_proxy.isEmpty()) {
            ssl->connectToHostEncrypted(url.host(), port);
            return;
        }
        // TLS starts once the proxy has opened the tunnel, and checks the server's name, not the proxy's.
        m_phase = Phase::Tunnel;
        ssl->setPeerVerifyName(url.host());
        connect(m_socket, &QTcpSocket::connected, this, &HttpGet::sendConnect);
        m_socket->connectToHost(m_proxy.host(), quint16(m_proxy.port(8080)));
        return;
    }
#endif
    connect(m_socket, &QTcpSocket::connected, this, &HttpGet::sendRequest);
    if (m_proxy.isEmpty())
        m_socket->connectToHost(url.host(), port);
    else
        m_socket->connectToHost(m_proxy.host(), quint16(m_proxy.port(8080)));
}

// Basic credentials from the proxy address's user part, or nothing.
QByteArray HttpGet::proxyAuthorization() const
{
    if (m_proxy.userName().isEmpty())
        return {};
    const QByteArray login = (m_proxy.userName() + ':' + m_proxy.password()).toUtf8();
    return "Proxy-Authorization: Basic " + login.toBase64() + "\r\n";
}

void HttpGet::sendConnect()
{
    // The authority as the tunnel needs it, port always written; an IPv6 address keeps its brackets.
    const QByteArray authority = m_url.host(QUrl::FullyEncoded).toLatin1();
    const QByteArray target = (authority.contains(':') ? '[' + authority + ']' : authority) + ':' +
                              QByteArray::number(m_url.port(443));
    m_socket->write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\nUser-Agent: Memvela\r\n" +
                    proxyAuthorization() + "\r\n");
}

// The proxy's answer to CONNECT, from m_head; false while incomplete or when the read ended.
bool HttpGet::takeTunnelAnswer()
{
    qsizetype endLength = 0;
    const qsizetype end = headEnd(m_head, m_headScanned - 2, endLength);
    m_headScanned = end < 0 ? m_head.size() : 0;
    const qint64 headSize = end < 0 ? m_head.size() : end + endLength;
    if (m_headBytes + headSize > m_limits.maxHeadBytes) {
        fail(QStringLiteral("proxy answer too large"));
        return false;
    }
    if (end < 0)
        return false;
    m_headBytes += headSize;
    const int status = statusOf(m_head.left(end).split('\n').first());
    // The server speaks first only after TLS has begun; bytes before that are the proxy's mistake.
    if (m_head.size() > headSize) {
        fail(QStringLiteral("proxy sent more than its answer"));
        return false;
    }
    m_head.clear();
    if (status == 407) {
        fail(QStringLiteral("proxy authentication required"));
        return false;
    }
    if (status < 200 || status > 299) {
        fail(status ? QStringLiteral("proxy refused the tunnel: HTTP status %1").arg(status)
                    : QStringLiteral("no HTTP answer from the proxy"));
        return false;
    }
    m_phase = Phase::Head;
#ifndef QT_NO_SSL
    static_cast<QSslSocket*>(m_socket)->startClientEncryption();
#endif
    return true;
}

void HttpGet::sendRequest()
{
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    // A proxy forwarding plain http needs the whole address; inside a tunnel the server gets the path.
    const bool forwarded =
        !m_proxy.isEmpty() && m_url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    if (forwarded) {
        const QByteArray origin =
            m_url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                .toEncoded();
        target = origin + target;
    }
    QByteArray request = m_method + ' ' + target + " HTTP/1.1\r\nHost: " +
                         m_url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() +
                         "\r\nUser-Agent: Memvela\r\nAccept: */*\r\n"
                         // Compressed bodies are refused: their size says nothing of what they unpack to.
                         "Accept-Encoding: identity\r\nConnection: close\r\n";
    if (m_noCache)
        request += "Cache-Control: no-cache\r\nPragma: no-cache\r\n"; // proxies keep caches of their own
    if (forwarded)
        request += proxyAuthorization();
    request += m_requestHeaders;
    if (m_method != "GET")
        request += "Content-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
    request += "\r\n";
    m_socket->write(request + m_requestBody);
}

void HttpGet::onReadyRead()
{
    while (m_socket && m_phase != Phase::Done && m_socket->bytesAvailable() > 0)
        feed(m_socket->read(kReadChunk));
}

void HttpGet::onClosed()
{
    if (m_phase == Phase::Done || !m_socket)
        return;
    onReadyRead();
    if (m_phase == Phase::Done)
        return;
    if (m_phase == Phase::Body && m_mode == BodyMode::UntilClose)
        succeed();
    else
        fail(QStringLiteral("connection closed early"));
}

void HttpGet::feed(QByteArray data)
{
    if (m_phase == Phase::Tunnel) {
        m_head += data;
        takeTunnelAnswer();
        return;
    }
    if (m_phase == Phase::Head) {
        m_head += data;
        // One burst may hold several heads (1xx answers); taking one off the front moves no bytes.
        while (m_phase == Phase::Head) {
            if (!takeHead())
                return;
        }
        data = std::exchange(m_head, QByteArray()); // what followed the head is the body
    }
    if (m_phase == Phase::Body && !data.isEmpty())
        feedBody(data);
}

// Parses a complete head from m_head and leaves the bytes after it in m_head; false while incomplete
// or when the read ended.
bool HttpGet::takeHead()
{
    // The head ends at the first empty line ("\r\n\r\n", or bare "\n\n"). The search resumes where the
    // last one stopped, so a head that comes a byte at a time costs no more than one that comes whole.
    qsizetype endLength = 0;
    const qsizetype n = m_head.size();
    const qsizetype end = headEnd(m_head, m_headScanned - 2, endLength);
    m_headScanned = end < 0 ? n : 0;
    const qint64 headSize = end < 0 ? n : end + endLength;
    if (m_headBytes + headSize > m_limits.maxHeadBytes) {
        fail(QStringLiteral("response head too large"));
        return false;
    }
    if (end < 0)
        return false;
    m_headBytes += headSize;
    const QList<QByteArray> lines = m_head.left(end).split('\n');
    m_head.remove(0, end + endLength);

    const int status = statusOf(lines.first()); // "HTTP/1.1 200 OK"
    if (status == 0) {
        fail(QStringLiteral("no HTTP answer"));
        return false;
    }
    QByteArray location;
    QByteArray transferEncoding;
    QByteArray contentEncoding;
    qint64 length = -1;
    m_status = status;
    m_answerHeaders.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        m_answerHeaders.append({name, value});
        if (name == "location") {
            location = value;
        } else if (name == "transfer-encoding") {
            transferEncoding = value.toLower();
        } else if (name == "content-encoding") {
            contentEncoding = value.toLower();
        } else if (name == "content-length") {
            bool ok = false;
            const qint64 v = value.toLongLong(&ok);
            if (!ok || v < 0 || (length >= 0 && v != length)) {
                fail(QStringLiteral("bad Content-Length"));
                return false;
            }
            length = v;
        }
    }

    if (status >= 100 && status < 200)
        return true; // an interim answer; the real one follows
    const QUrl next = m_url.resolved(QUrl::fromEncoded(location));
    // A request with headers of its own ends at a redirect to another origin: its caller decides.
    const bool elsewhere = next.scheme().toLower() != m_url.scheme().toLower() ||
                           next.host().toLower() != m_url.host().toLower() || next.port() != m_url.port();
    if (isRedirect(status) && !location.isEmpty() && !(m_anyStatus && elsewhere)) {
        const QString scheme = next.scheme().toLower();
        const bool downgrade =
            m_url.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http");
        if (++m_redirects > m_limits.maxRedirects || downgrade || next.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            fail(QStringLiteral("redirect refused"));
            return false;
        }
        emit redirected(next);
        if (m_phase != Phase::Done)
            connectTo(next);
        return false;
    }
    if (!m_anyStatus && (status < 200 || status > 299)) {
        fail(QStringLiteral("HTTP status %1").arg(status));
        return false;
    }
    if (!contentEncoding.isEmpty() && contentEncoding != "identity") {
        fail(QStringLiteral("compressed body"));
        return false;
    }
    if (length > m_limits.maxBodyBytes) {
        fail(QStringLiteral("body too large"));
        return false;
    }
    m_phase = Phase::Body;
    if (m_anyStatus && (status == 204 || status == 304 || m_method == "HEAD")) {
        succeed(); // no body, whatever the head announces
        return false;
    }
    if (transferEncoding.endsWith("chunked")) {
        m_mode = BodyMode::Chunked;
    } else if (length >= 0) {
        m_mode = BodyMode::Length;
        m_length = length;
        if (length == 0 || status == 204) {
            succeed();
            return false;
        }
    }
    m_body.reserve(qsizetype(std::min<qint64>(m_length >= 0 ? m_length : kReadChunk, m_limits.maxBodyBytes)));
    return true;
}

// Takes one line from data at i (without its CR LF); false while the line is incomplete. A line that
// lies whole in data is not copied: a stream of tiny chunks must cost little per chunk.
bool HttpGet::readLine(const QByteArray& data, qsizetype& i, QByteArrayView& line)
{
    if (m_lineTaken) {
        m_line.clear();
        m_lineTaken = false;
    }
    const qsizetype lf = data.indexOf('\n', i);
    if (lf >= 0 && m_line.isEmpty()) {
        line = QByteArrayView(data).sliced(i, lf - i);
    } else {
        m_line += QByteArrayView(data).sliced(i, (lf < 0 ? data.size() : lf) - i);
        line = m_line;
        m_lineTaken = lf >= 0;
    }
    i = lf < 0 ? data.size() : lf + 1;
    if (line.size() > kMaxLineBytes) {
        fail(QStringLiteral("chunk line too long"));
        return false;
    }
    if (lf < 0)
        return false;
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

void HttpGet::feedBody(const QByteArray& data)
{
    m_arrived += data.size();
    if (m_arrived > m_limits.maxBodyBytes + (m_mode == BodyMode::Chunked ? kMaxLineBytes : 0)) {
        fail(QStringLiteral("body too large"));
        return;
    }
    switch (m_mode) {
    case BodyMode::UntilClose:
        m_body += data;
        break;
    case BodyMode::Length:
        m_body +=
            QByteArrayView(data).first(qsizetype(std::min<qint64>(data.size(), m_length - m_body.size())));
        break;
    case BodyMode::Chunked:
        for (qsizetype i = 0; i < data.size() && m_phase == Phase::Body;) {
            QByteArrayView line;
            switch (m_chunkState) {
            case ChunkState::Size: {
                if (!readLine(data, i, line))
                    break;
                const qint64 size = chunkSize(line);
                if (size < 0 || m_body.size() + size > m_limits.maxBodyBytes) {
                    fail(size > 0 ? QStringLiteral("body too large") : QStringLiteral("bad chunk"));
                    return;
                }
                m_chunkLeft = size;
                m_chunkState = size == 0 ? ChunkState::Trailer : ChunkState::Data;
                break;
            }
            case ChunkState::Data: {
                const qsizetype take = qsizetype(std::min<qint64>(m_chunkLeft, data.size() - i));
                m_body += QByteArrayView(data).sliced(i, take);
                m_chunkLeft -= take;
                i += take;
                if (m_chunkLeft == 0)
                    m_chunkState = ChunkState::DataEnd;
                break;
            }
            case ChunkState::DataEnd:
                if (!readLine(data, i, line))
                    break;
                if (!line.isEmpty()) {
                    fail(QStringLiteral("bad chunk"));
                    return;
                }
                m_chunkState = ChunkState::Size;
                break;
            case ChunkState::Trailer:
                if (!readLine(data, i, line))
                    break;
                if (line.isEmpty()) {
                    succeed();
                    return;
                }
                break;
            }
        }
        break;
    }
    if (m_phase != Phase::Body)
        return;
    emit progress(m_body.size(), m_length);
    if (m_phase == Phase::Body && m_mode == BodyMode::Length && m_body.size() == m_length)
        succeed();
}

void HttpGet::succeed()
{
    if (m_phase == Phase::Done)
        return;
    abort();
    emit finished(true, std::exchange(m_body, QByteArray()), QString());
}

void HttpGet::fail(const QString& reason)
{
    if (m_phase == Phase::Done)
        return;
    abort();
    m_body.clear();
    emit finished(false, QByteArray(), reason);
}

} // namespace memvela
