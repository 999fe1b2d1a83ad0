// A small HTTP server on 127.0.0.1 for tests: each request is answered by a script.
#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>

namespace memvela {

// Answers each request through a script that gets the socket and the requested path.
class LocalHttpServer : public QObject {
public:
    using Script = std::function<void(QTcpSocket*, const QByteArray& path)>;

    // Port 0 is the default of listen(), so the system picks a free port, which url() reads back.
    explicit LocalHttpServer(Script script) : m_script(std::move(script))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several sockets, so every pending one is
            // taken.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequest(socket); });
            }
        });
    }
    QString url(const QString& path = "/release.html") const
    {
        return QString("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    static void Reply(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& headers = {})
    {
        // The reply announces its length and that the connection closes; disconnectFromHost closes
        // the socket once the written bytes are sent.
        socket->write("HTTP/1.1 " + QByteArray::number(status) +
                      " X\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n" + headers + "\r\n" + body);
        socket->disconnectFromHost();
    }

private:
    void onRequest(QTcpSocket* socket)
    {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        // Bytes gather per socket until the blank line that ends the headers; the answered flag
        // keeps later reads on the same socket from running the script again.
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        // The path is the second space-separated token of the request line, so "GET /release.html
        // HTTP/1.1" gives "/release.html"; value(1) is empty when there is no second token.
        m_script(socket, request.split(' ').value(1));
    }

    QTcpServer m_server;
    Script m_script;
    std::map<QTcpSocket*, QByteArray> m_requests;
};

} // namespace memvela
