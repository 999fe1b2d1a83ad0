// The release download through an HTTP proxy: plain http goes to the proxy whole, https through a
// tunnel with TLS to the server itself; the proxy's login comes from the proxy address's user part.
// Everything runs on loopback: a small forwarding proxy, a plain server and a TLS server whose
// certificate a test CA signs. The test CA is trusted by this test alone.
#include "net/HttpGet.h"
#include "net/ProxySettings.h"

#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace memvela;

namespace {

// The body both servers send for every request; the tests compare the fetched bytes with it.
const QByteArray kPage = "[Ver:1.2] release page";

// A file that cannot be opened fails the current test but still returns, with empty data.
QByteArray ReadData(const char* name)
{
    QFile file(QStringLiteral(MEMVELA_TEST_DATA_DIR "/net/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The value of a header in a request head, or nothing.
std::optional<QByteArray> Header(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

// Answers every request with kPage and keeps the request heads, over TLS when given a certificate.
class OriginServer : public QTcpServer {
public:
    // For TLS, the certificate and EC key come from the test data. Listening without a port picks
    // a free loopback port.
    explicit OriginServer(bool tls) : m_tls(tls)
    {
        if (m_tls) {
            m_certificate = QSslCertificate(ReadData("server.pem"));
            m_key = QSslKey(ReadData("server-key.pem"), QSsl::Ec);
        }
        listen(QHostAddress::LocalHost);
    }
    QString url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/release.html")
            .arg(m_tls ? "https" : "http")
            .arg(serverPort());
    }
    // The head of each request answered, without its blank line; for TLS these are the decrypted
    // heads, as seen inside the tunnel.
    QList<QByteArray> heads;

protected:
    // The shared buffer lives as long as the read handler that holds it. The "answered" property
    // keeps later bytes on the same connection from causing a second reply. readyRead on a
    // QSslSocket delivers decrypted data, and VerifyNone means no client certificate is asked for.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0 || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            heads.append(buffer->left(end));
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kPage.size()) +
                          "\r\nConnection: close\r\n\r\n" + kPage);
            socket->disconnectFromHost();
        });
        if (m_tls) {
            auto* ssl = static_cast<QSslSocket*>(socket);
            ssl->setLocalCertificate(m_certificate);
            ssl->setPrivateKey(m_key);
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->startServerEncryption();
        }
    }

private:
    bool m_tls;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// A forwarding proxy: "GET http://host:port/path" goes on to the server as "GET /path", "CONNECT
// host:port" opens a tunnel. It keeps the heads it was sent and, when a login is required, answers 407
// to a request without the expected Proxy-Authorization.
class LoopbackProxy : public QTcpServer {
public:
    // An empty login means every request is relayed without checking Proxy-Authorization.
    explicit LoopbackProxy(QByteArray requiredAuthorization = {})
        : m_required(std::move(requiredAuthorization))
    {
        listen(QHostAddress::LocalHost);
    }
    // TolerantMode takes the user info as percent-encoded text, so "mem%20vela:p%40ss%3Aw%25rd" is
    // stored encoded; the login test checks that the client decodes it.
    QUrl url(const QString& userInfo = {}) const
    {
        QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(serverPort()));
        if (!userInfo.isEmpty())
            url.setUserInfo(userInfo, QUrl::TolerantMode);
        return url;
    }
    QList<QByteArray> heads;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* client = new QTcpSocket(this);
        client->setSocketDescriptor(descriptor);
        auto buffer = std::make_shared<QByteArray>();
        // Only the first head on a connection is parsed here. Once "relaying" is set, this handler
        // ignores further data and the relay handlers move it.
        connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
            if (client->property("relaying").toBool())
                return;
            *buffer += client->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            client->setProperty("relaying", true);
            const QByteArray head = buffer->left(end);
            heads.append(head);
            // A missing header gives nullopt, which never equals the required value. So no login
            // and a wrong login both get 407, and the connection closes.
            if (!m_required.isEmpty() && Header(head, "Proxy-Authorization") != m_required) {
                client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                              "realm=\"test\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            const bool tunnel = requestLine.value(0) == "CONNECT";
            const QUrl target = tunnel ? QUrl("//" + requestLine.value(1)) : QUrl(requestLine.value(1));
            auto* server = new QTcpSocket(this);
            relay(client, server);
            relay(server, client);
            // rest starts at the head's closing CRLF CRLF and holds any bytes already read after
            // it.
            QByteArray rest = buffer->mid(end);
            if (!tunnel) {
                // The login is for this hop only.
                QByteArray forwarded = "GET " + target.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r";
                for (const QByteArray& line : head.split('\n').mid(1)) {
                    if (!line.toLower().startsWith("proxy-authorization:"))
                        forwarded += "\n" + line;
                }
                rest = forwarded + rest;
            }
            // Nothing goes to the server before it is connected; then a tunnel gets its 200 reply,
            // or the rewritten request is sent. Setting "connected" lets the relay pass the
            // client's later bytes, and the readAll flushes what arrived in the meantime.
            connect(server, &QTcpSocket::connected, this, [client, server, tunnel, rest] {
                if (tunnel)
                    client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                else
                    server->write(rest);
                client->setProperty("connected", true);
                server->write(client->readAll());
            });
            // A CONNECT authority or URL without a port falls back to 80.
            server->connectToHost(target.host(), quint16(target.port(80)));
        });
    }

private:
    // Forwards each chunk from one socket to the other and closes the other side when one
    // disconnects; it is called for both directions. Only the client carries "relaying", so the
    // server's bytes always flow, while the client's are held until "connected".
    void relay(QTcpSocket* from, QTcpSocket* to)
    {
        connect(from, &QTcpSocket::readyRead, this, [from, to] {
            if (from->property("relaying").toBool() && !from->property("connected").toBool())
                return; // the client's bytes wait until the server is there
            to->write(from->readAll());
        });
        connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
    }

    QByteArray m_required;
};

struct Outcome {
    bool ok = false;
    QByteArray body;
    QString reason;
};

// Runs one fetch to completion on a local event loop, with deadlineMs set to 10 s in limits.
Outcome Fetch(const QString& url, const ProxySettings& proxies)
{
    HttpGet::Limits limits;
    limits.deadlineMs = 10000;
    HttpGet get(QUrl(url), limits, true);
    get.setProxies(proxies);
    Outcome outcome;
    QEventLoop loop;
    QObject::connect(&get, &HttpGet::finished, &loop,
                     [&](bool ok, const QByteArray& body, const QString& reason) {
                         outcome = {ok, body, reason};
                         loop.quit();
                     });
    get.start();
    loop.exec();
    return outcome;
}

// Routes both schemes to the same proxy.
ProxySettings Through(const QUrl& proxy)
{
    ProxySettings proxies;
    proxies.http = proxy;
    proxies.https = proxy;
    return proxies;
}

// Trusts the test CA (and nothing else) for the lifetime of the fixture.
class Proxy : public testing::Test {
protected:
    // The default configuration is saved first so TearDown can restore it. setCaCertificates
    // replaces the whole CA list, so only certificates signed by the test CA are trusted while the
    // test runs.
    void SetUp() override
    {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        m_saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration configuration = m_saved;
        configuration.setCaCertificates(QSslCertificate::fromData(ReadData("test-ca.pem")));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(m_saved); }

    QSslConfiguration m_saved;
};

// Plain http: the request line carries the absolute URL and Host names the origin. With no user in
// the proxy address, no Proxy-Authorization is sent, and the origin sees the origin-form line
// after the proxy's rewrite.
TEST_F(Proxy, PlainHttpGoesToTheProxyInAbsoluteForm)
{
    OriginServer origin(false);
    LoopbackProxy proxy;
    const Outcome outcome = Fetch(origin.url(), Through(proxy.url()));
    ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.body, kPage);
    ASSERT_EQ(proxy.heads.size(), 1);
    EXPECT_TRUE(proxy.heads[0].startsWith("GET " + origin.url().toLatin1() + " HTTP/1.1\r\n"))
        << proxy.heads[0].toStdString();
    EXPECT_EQ(Header(proxy.heads[0], "Host"), "127.0.0.1:" + QByteArray::number(origin.serverPort()));
    EXPECT_FALSE(Header(proxy.heads[0], "Proxy-Authorization"));
    ASSERT_EQ(origin.heads.size(), 1);
    EXPECT_TRUE(origin.heads[0].startsWith("GET /release.html HTTP/1.1\r\n"));
}

TEST_F(Proxy, HttpsGoesThroughATunnelWithTlsToTheServer)
{
    OriginServer origin(true);
    LoopbackProxy proxy;
    const Outcome outcome = Fetch(origin.url(), Through(proxy.url()));
    ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.body, kPage);
    // The GET travels inside the encrypted tunnel, so the proxy sees only the CONNECT head.
    ASSERT_EQ(proxy.heads.size(), 1);
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(origin.serverPort());
    EXPECT_TRUE(proxy.heads[0].startsWith("CONNECT " + authority + " HTTP/1.1\r\n"))
        << proxy.heads[0].toStdString();
    ASSERT_EQ(origin.heads.size(), 1);
    EXPECT_TRUE(origin.heads[0].startsWith("GET /release.html HTTP/1.1\r\n"));
}

// The login of the proxy address, percent-decoded: to the proxy in the request or in CONNECT, and
// never inside the tunnel to the server.
TEST_F(Proxy, LoginFromTheAddressUserPart)
{
    // Basic credentials are base64 of the decoded "user:password". The address below
    // percent-encodes the space, "@", ":" and "%" as %20, %40, %3A and %25, so this value matches
    // only if the client decodes them.
    const QByteArray expected = "Basic " + QByteArray("mem vela:p@ss:w%rd").toBase64();
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        OriginServer origin(tls);
        LoopbackProxy proxy(expected);
        const Outcome outcome = Fetch(origin.url(), Through(proxy.url("mem%20vela:p%40ss%3Aw%25rd")));
        ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
        EXPECT_EQ(outcome.body, kPage);
        ASSERT_EQ(proxy.heads.size(), 1);
        EXPECT_EQ(Header(proxy.heads[0], "Proxy-Authorization"), expected);
        ASSERT_EQ(origin.heads.size(), 1);
        // Over plain http the proxy drops this header before forwarding, so only the tunnelled
        // case shows what the client sent to the server.
        if (tls)
            EXPECT_FALSE(Header(origin.heads[0], "Proxy-Authorization"));
    }
}

TEST_F(Proxy, RefusalsAndBadCertificatesFail)
{
    struct Case {
        const char* name;
        bool tls;
        QString login; // of the proxy address
        bool trustTestCa;
        const char* reason;
    };
    // Plain http meets the 407 as an ordinary response status, while a refused CONNECT and a
    // certificate failure have reasons of their own. In every case nothing reaches the origin.
    const Case cases[] = {
        {"http without login", false, {}, true, "HTTP status 407"},
        {"http with a wrong login", false, "mem:wrong", true, "HTTP status 407"},
        {"https without login", true, {}, true, "proxy authentication required"},
        // The certificate is checked against the server's name, through the tunnel.
        {"https, server not trusted", true, "mem:vela", false, "TLS error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restoring the saved configuration drops the test CA for the rest of this test. This is
        // the last case, so the cases before it still trust the CA, and TearDown restores the same
        // configuration again.
        if (!c.trustTestCa)
            QSslConfiguration::setDefaultConfiguration(m_saved);
        OriginServer origin(c.tls);
        LoopbackProxy proxy("Basic " + QByteArray("mem:vela").toBase64());
        const Outcome outcome = Fetch(origin.url(), Through(proxy.url(c.login)));
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.body.isEmpty());
        EXPECT_EQ(outcome.reason, QLatin1String(c.reason));
        EXPECT_TRUE(origin.heads.isEmpty());
    }
}

TEST_F(Proxy, HostsOutsideTheProxyAreReachedDirectly)
{
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        OriginServer origin(tls);
        LoopbackProxy proxy;
        ProxySettings proxies = Through(proxy.url());
        proxies.noProxy = QStringList{"example.org", "127.0.0.1"};
        const Outcome outcome = Fetch(origin.url(), proxies);
        ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
        EXPECT_TRUE(proxy.heads.isEmpty());
        EXPECT_EQ(origin.heads.size(), 1);
    }
}

TEST(ProxySettings, FromTheEnvironment)
{
    struct Case {
        std::vector<std::pair<QString, QString>> env;
        const char* http;
        const char* https;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{{"http_proxy", "http://p:3128"}}, "http://p:3128", ""},
        // A CGI program gets HTTP_PROXY from a request header: not a setting.
        {{{"HTTP_PROXY", "http://evil:1"}}, "", ""},
        {{{"https_proxy", "http://s:3128"}}, "", "http://s:3128"},
        {{{"HTTPS_PROXY", "http://S:3128"}}, "", "http://s:3128"},
        {{{"all_proxy", "http://a:1"}, {"http_proxy", "http://p:2"}}, "http://p:2", "http://a:1"},
        {{{"ALL_PROXY", "a:8080"}}, "http://a:8080", "http://a:8080"},
        {{{"http_proxy", "  "}}, "", ""},
        {{{"http_proxy", "http://user:pa%40ss@p:3128"}}, "http://user:pa%40ss@p:3128", ""},
    };
    for (const Case& c : cases) {
        // Clearing the inherited environment leaves only the case's variables, so the machine's
        // own proxy settings cannot leak in.
        QProcessEnvironment env(QProcessEnvironment::InheritFromParent);
        env.clear();
        QString trace;
        for (const auto& [name, value] : c.env) {
            env.insert(name, value);
            trace += name + '=' + value + ' ';
        }
        SCOPED_TRACE(trace.toStdString());
        const ProxySettings settings = ProxySettings::FromEnvironment(env);
        EXPECT_EQ(settings.http.toString(), QLatin1String(c.http));
        EXPECT_EQ(settings.https.toString(), QLatin1String(c.https));
    }
}

// This machine's own servers are reached directly whatever the environment says; no_proxy adds to them.
TEST(ProxySettings, LoopbackIsNeverProxied)
{
    // A default-constructed environment starts empty, so only the three variables below exist;
    // example.org is direct only through no_proxy.
    QProcessEnvironment env;
    env.insert("http_proxy", "http://p:3128");
    env.insert("https_proxy", "http://p:3128");
    env.insert("no_proxy", "example.org");
    const ProxySettings settings = ProxySettings::FromEnvironment(env);
    for (const char* url :
         {"http://localhost:8080/", "https://127.0.0.1/", "http://[::1]:80/", "http://example.org/"})
        EXPECT_TRUE(settings.ProxyFor(QUrl(url)).isEmpty()) << url;
    EXPECT_EQ(settings.ProxyFor(QUrl("http://memvela.example/")).toString(), "http://p:3128");
}

TEST(ProxySettings, NoProxyNamesHostsDomainsAndPorts)
{
    ProxySettings settings;
    settings.http = QUrl("http://p:3128");
    settings.https = QUrl("http://s:3128");
    // Entries are trimmed and matched without regard to case. A leading dot and a bare name both
    // cover the domain and its subdomains, but not names that merely end the same way
    // (badexample.org). "local:8080" applies only to that port. The empty entry does not make
    // every host direct, and a scheme other than http or https gets no proxy.
    settings.noProxy = QStringList{"example.org", " .corp.test", "local:8080", "[::1]", ""};
    struct Case {
        const char* url;
        const char* proxy;
    };
    const Case cases[] = {
        {"http://example.org/", ""},
        {"https://www.EXAMPLE.org/", ""},
        {"http://badexample.org/", "http://p:3128"},
        {"http://a.b.corp.test/", ""},
        {"http://corp.test/", ""},
        {"http://local:8080/", ""},
        {"http://local/", "http://p:3128"},
        {"http://[::1]/", ""},
        {"https://memvela.example/", "http://s:3128"},
        {"ftp://memvela.example/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(settings.ProxyFor(QUrl(c.url)).toString(), QLatin1String(c.proxy));
    }
    // "*" makes every host direct.
    settings.noProxy = QStringList{"*"};
    EXPECT_TRUE(settings.ProxyFor(QUrl("https://memvela.example/")).isEmpty());
}

// A proxy of a kind this client does not speak fails the read rather than being passed by.
TEST(ProxySettings, AnUnsupportedProxyFailsTheRead)
{
    ProxySettings proxies;
    // Nothing listens on port 1, and the reason shows the failure comes from the proxy kind rather
    // than from the connection.
    proxies.http = QUrl("socks5://127.0.0.1:1");
    const Outcome outcome = Fetch("http://127.0.0.1:1/release.html", proxies);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.reason.startsWith("unsupported proxy")) << outcome.reason.toStdString();
}

} // namespace
