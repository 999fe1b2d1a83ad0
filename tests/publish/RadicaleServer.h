// A Radicale server of the test's own on 127.0.0.1: a private folder for its collections and config,
// one htpasswd user, a free port chosen at start and kept across a stop and a start, and https with a
// certificate from a test CA made for it when asked.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace memvela {

// Start must run before url() means anything, since the port is chosen there. The first Start
// calls prepare to pick the port and write the files. Later Starts skip it because m_port is then
// non-zero, so a Stop and a Start bring the server back at the same URL with the same users,
// certificate and collections.
class RadicaleServer {
public:
    static constexpr char kUser[] = "alice";
    static constexpr char kPassword[] = "s3cret pass";

    // The flag is fixed for the object's life. It picks the scheme in url() and decides whether
    // prepare makes the CA and server certificate.
    explicit RadicaleServer(bool https = false) : m_https(https) {}
    // Stop returns at once when nothing runs, so a test that never started the server or already
    // stopped it costs nothing here.
    ~RadicaleServer() { Stop(); }

    // Empty when it answers on its port; otherwise why not. Radicale not starting is a failure.
    QString Start()
    {
        // QTemporaryDir may have failed to create its folder; every later step writes into it.
        if (!m_dir.isValid())
            return QStringLiteral("no private folder");
        // A port of zero means the first Start: the folder is still empty and prepare fills it.
        if (m_port == 0) {
            if (QString error = prepare(); !error.isEmpty())
                return error;
        }
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"),
                                path(QStringLiteral("config"))});
        // Merged channels let the error texts below show whatever Radicale printed on either
        // stream.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("radicale did not start: ") + m_process.errorString();
        // waitForStarted only shows that the interpreter launched. Readiness is judged by a TCP
        // connect to the port, retried until 20 seconds have passed.
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            // Checked before each probe, so a server that exits at once reports its own output
            // instead of waiting out the whole deadline.
            if (m_process.state() != QProcess::Running)
                return QStringLiteral("radicale ended: ") + QString::fromUtf8(m_process.readAll());
            // A fresh socket for each try, so a refused connect leaves no state for the next one.
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (probe.waitForConnected(200))
                return {};
            QThread::msleep(50);
        }
        // On this path the process may still be running; the destructor's Stop ends it.
        return QStringLiteral("radicale never answered on port %1: %2")
            .arg(m_port)
            .arg(QString::fromUtf8(m_process.readAll()));
    }

    // terminate asks the process to end and allows it 10 seconds. Only then does kill force it,
    // with 5 more seconds to reap it.
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString url(const QString& path = QStringLiteral("/")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_https ? "https" : "http").arg(m_port).arg(path);
    }
    // The file exists only for an https server after its first Start; clients must trust it to
    // accept server.pem.
    QString caFile() const { return path(QStringLiteral("ca.pem")); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    // Relative names in the arguments resolve inside folder. The result is empty on success. A
    // 30-second timeout, a crash or a non-zero exit returns the program name, its merged output
    // and Qt's error text.
    static QString run(const QString& program, const QStringList& arguments, const QString& folder)
    {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAll()) + p.errorString();
        return {};
    }

    QString prepare()
    {
        {
            // Listening on port 0 lets the system choose a free loopback port. The block closes
            // the listener so Radicale can bind the port itself.
            QTcpServer free;
            if (!free.listen(QHostAddress::LocalHost))
                return QStringLiteral("no free port");
            m_port = free.serverPort();
        }
        const QString folder = m_dir.path();
        // -c creates the users file, -b takes the password from the arguments and -B hashes it
        // with bcrypt, which matches htpasswd_encryption in the config below.
        if (QString e = run(QStringLiteral("htpasswd"),
                            {QStringLiteral("-cbB"), QStringLiteral("users"), QString::fromLatin1(kUser),
                             QString::fromLatin1(kPassword)},
                            folder);
            !e.isEmpty())
            return e;
        QString ssl;
        if (m_https) {
            const QString openssl = QStringLiteral("openssl");
            // These shared options give each request a new P-256 key, written unencrypted by
            // -nodes so Radicale can load it without a passphrase.
            const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
            QFile ext(path(QStringLiteral("server.ext")));
            ext.open(QIODevice::WriteOnly);
            ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
            ext.close();
            // Three openssl steps in an order each later one needs: a self-signed CA allowed to
            // sign certificates, then a server key and request, then the request signed by that CA
            // with the extension file. The first failure returns its message.
            for (const QStringList& args :
                 {QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                      QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                  QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=Memvela Test CA"),
                                  QStringLiteral("-addext"),
                                  QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                  QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign")},
                  QStringList{QStringLiteral("req")} + ec +
                      QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                  QStringLiteral("-out"), QStringLiteral("server.csr"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                  QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                              QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                              QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                              QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                              QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                              QStringLiteral("-extfile"), QStringLiteral("server.ext")}}) {
                if (QString e = run(openssl, args, folder); !e.isEmpty())
                    return e;
            }
            // Absolute paths, because Radicale runs without the private folder as its working
            // directory.
            ssl = QStringLiteral("ssl = True\ncertificate = %1\nkey = %2\n")
                      .arg(path(QStringLiteral("server.pem")), path(QStringLiteral("server.key")));
        }
        QFile config(path(QStringLiteral("config")));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the config");
        // %2 places the ssl lines inside [server]. owner_only limits each user to their own
        // collections, and web type none turns off the web pages.
        config.write(
            QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n%2"
                           "[auth]\ntype = htpasswd\nhtpasswd_filename = %3\nhtpasswd_encryption = bcrypt\n"
                           "[storage]\nfilesystem_folder = %4\n"
                           "[rights]\ntype = owner_only\n"
                           "[web]\ntype = none\n"
                           "[logging]\nlevel = warning\n")
                .arg(m_port)
                .arg(ssl, path(QStringLiteral("users")), path(QStringLiteral("collections")))
                .toUtf8());
        return {};
    }

    bool m_https;
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QProcess m_process;
};

} // namespace memvela
