// HttpGet's other methods, as the calendar publish uses them: the method, header lines and body go out
// as given, any status comes back with its headers, and a login never follows a redirect elsewhere.
#include "net/HttpGet.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace memvela;

namespace {

// Reads each request whole (head and Content-Length body) and answers with what the script returns.
class RequestServer : public QObject {
public:
    using Script = std::function<QByteArray(const QByteArray& request)>;

    // Listening without a port lets the system pick a free loopback port, so tests never collide.
    // One newConnection signal can stand for several waiting sockets, hence the loop that drains
    // them all.
    explicit RequestServer(Script script) : m_script(std::move(script))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // Every complete request this server answered, in arrival order; tests count them to show that
    // nothing more arrived.
    QList<QByteArray> requests;

private:
    // A request can arrive over several readyRead calls, so bytes collect per socket until the
    // blank line, then until Content-Length more bytes follow. A head ending at offset 80 with
    // Content-Length 11 needs 80 + 4 + 11 = 95 bytes. Without that header the length stays 0.
    // mid(15) skips the 15 characters of "content-length:". One answer is written per connection,
    // then the socket closes.
    void onData(QTcpSocket* socket)
    {
        QByteArray& request = m_partial[socket];
        request += socket->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : request.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (request.size() < end + 4 + length)
            return;
        requests << request;
        socket->write(m_script(request));
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Script m_script;
    std::map<QTcpSocket*, QByteArray> m_partial;
};

// Content-Length comes from the body, so an empty body gives 0 and the client knows where it ends.
// Each extra header must end with CRLF, since it goes straight before the blank line.
QByteArray answer(int status, const QByteArray& headers, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" +
           headers + "\r\n" + body;
}

struct Outcome {
    bool ok = false;
    int status = 0;
    QByteArray body, etag, location;
    QString reason;
};

// Runs one request to completion by spinning a local event loop until finished. The status and the
// etag and location headers are read from get inside the finished handler.
Outcome send(const QString& url, const QByteArray& method, const QByteArray& headers, const QByteArray& body)
{
    Outcome o;
    HttpGet get(QUrl(url), HttpGet::Limits{5000}, true);
    get.setRequest(method, headers, body);
    QEventLoop loop;
    QObject::connect(&get, &HttpGet::finished, [&](bool ok, const QByteArray& b, const QString& reason) {
        o = {ok, get.status(), b, get.header("etag"), get.header("location"), reason};
        loop.quit();
    });
    // If finished never comes, the loop still ends and o keeps its defaults (ok false, status 0),
    // so the test fails instead of waiting forever.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // only against a hang
    get.start();
    loop.exec();
    return o;
}

TEST(HttpRequest, MethodHeadersAndBodyGoOutAndAnyStatusComesBack)
{
    const struct {
        int status;
        QByteArray body;
    } cases[] = {{207, "<multistatus/>"}, {401, "login"}, {412, ""}, {204, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // A fresh server per case keeps requests down to that case's single request.
        RequestServer server([&](const QByteArray&) { return answer(c.status, "ETag: \"v1\"\r\n", c.body); });
        const Outcome o =
            send(server.url(QStringLiteral("/cal/")), "PROPFIND", "Depth: 1\r\n", "<propfind/>");
        EXPECT_TRUE(o.ok) << o.reason.toStdString();
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.body, c.body);
        EXPECT_EQ(o.etag, "\"v1\"");
        ASSERT_EQ(server.requests.size(), 1);
        const QByteArray& r = server.requests.first();
        EXPECT_TRUE(r.startsWith("PROPFIND /cal/ HTTP/1.1\r\n")) << r.toStdString();
        EXPECT_TRUE(r.contains("\r\nDepth: 1\r\n"));
        // 11 is the length of "<propfind/>", the body the client is given.
        EXPECT_TRUE(r.contains("\r\nContent-Length: 11\r\n"));
        EXPECT_TRUE(r.endsWith("\r\n\r\n<propfind/>"));
    }
}

TEST(HttpRequest, ALoginFollowsARedirectOnlyWithinItsOrigin)
{
    // Same host on another port, so a different origin.
    RequestServer elsewhere([](const QByteArray&) { return answer(207, {}, "stolen"); });
    RequestServer server([&](const QByteArray& request) {
        // The trailing space makes the path match exact, so the followed "PUT /there" falls
        // through to the last branch.
        if (request.startsWith("PUT /here "))
            return answer(301, "Location: /there\r\n", {});
        if (request.startsWith("PUT /away "))
            return answer(301, "Location: " + elsewhere.url(QStringLiteral("/x")).toUtf8() + "\r\n", {});
        // Echoing the method shows what the followed request used: a 201 with body "PUT" means the
        // redirect kept PUT.
        return answer(201, {}, request.left(request.indexOf(' ')));
    });
    const Outcome within =
        send(server.url(QStringLiteral("/here")), "PUT", "Authorization: Basic eDp5\r\n", "ics");
    EXPECT_TRUE(within.ok);
    EXPECT_EQ(within.status, 201);
    EXPECT_EQ(within.body, "PUT"); // the method is kept
    // Elsewhere, the redirect itself is the answer, and nothing went there.
    const Outcome away =
        send(server.url(QStringLiteral("/away")), "PUT", "Authorization: Basic eDp5\r\n", "ics");
    EXPECT_TRUE(away.ok);
    EXPECT_EQ(away.status, 301);
    EXPECT_EQ(away.location, elsewhere.url(QStringLiteral("/x")).toUtf8());
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

} // namespace
