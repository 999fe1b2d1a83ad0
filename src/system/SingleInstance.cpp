// The instance lock and its local socket.
#include "system/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace memvela {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");

// The same file reached through a symbolic link or with "." and ".." in its path gives the same key;
// the file itself may not exist yet (first start), so only its folder is resolved.
QString FileKey(const QString& path)
{
    const QFileInfo info(path);
    QString dir = info.absoluteDir().canonicalPath();
    if (dir.isEmpty())
        dir = QDir::cleanPath(info.absolutePath());
    QString key = QDir(dir).filePath(info.fileName());
#ifdef Q_OS_WIN
    key = key.toLower(); // file names do not differ by case there
#endif
    return key;
}

QString ShortHash(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace

SingleInstance::SingleInstance(QString lockPath, QObject* parent)
    : QObject(parent), m_lockPath(std::move(lockPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultLockPath(const QString& dataFilePath)
{
    // The runtime folder is the user's own ($XDG_RUNTIME_DIR, or a private folder Qt makes in /tmp).
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("Memvela-") + ShortHash(FileKey(dataFilePath)) +
                              QStringLiteral(".lock"));
}

QString SingleInstance::ServerName(const QString& lockPath)
{
#ifdef Q_OS_WIN
    // Local servers are named pipes there, in one namespace for the whole machine: the name carries a
    // hash of the lock's path, which lies in the user's own folder, so each user and file gets its own
    // pipe; Acquire also limits the pipe to the user.
    return QStringLiteral("Memvela-") + ShortHash(FileKey(lockPath));
#else
    // A full path: the socket sits beside the lock in the user's private folder, not in the shared /tmp
    // where a bare name would put it.
    QString base = lockPath;
    if (base.endsWith(QStringLiteral(".lock")))
        base.chop(5);
    return base + QStringLiteral(".socket");
#endif
}

bool SingleInstance::Acquire()
{
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // A live holder keeps its lock however long it runs; a dead one's lock is taken over at once.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        const bool heldByOther = m_lock->error() == QLockFile::LockFailedError;
        m_lock.reset();
        if (heldByOther)
            return false;
        return true;
    }
    Listen();
    return true;
}

void SingleInstance::Listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = ServerName(m_lockPath);
    // Whoever holds the lock owns the name: a socket left there was left by a crash.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        return; // later starts then still end, only without bringing the window back
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const auto read = [this, socket] {
                if (socket->bytesAvailable() < kShowRequest.size())
                    return;
                if (socket->read(kShowRequest.size()) == kShowRequest)
                    emit showRequested();
                socket->disconnectFromServer();
            };
            connect(socket, &QLocalSocket::readyRead, this, read);
            read();
        }
    });
}

bool SingleInstance::AskRunningToShow(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(ServerName(m_lockPath));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

} // namespace memvela
