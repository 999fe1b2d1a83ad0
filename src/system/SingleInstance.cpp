// The instance lock and its local socket.
#include "system/SingleInstance.h"

#include "records/SystemErrorText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace memvela {

namespace {

// Requests are of one length, so that a holder reads either whole before it answers.
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kPlaceRequest = QByteArrayLiteral("rect\n");

// The same file reached through a symbolic link (to it or to a folder on its way) or with "." and ".."
// in its path gives the same key; a file that does not exist yet (first start) has its folder resolved.
QString FileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString file = info.canonicalFilePath();
    if (!file.isEmpty()) {
#ifdef Q_OS_WIN
        return file.toLower();
#else
        return file;
#endif
    }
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

#ifndef Q_OS_WIN
// lstat, so that a link planted in place of the folder is no folder.
bool IsPrivateFolder(const QString& path, QString* why)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *why = SystemErrorText(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        *why = QStringLiteral("不是文件夹");
    else if (st.st_uid != ::geteuid())
        *why = QStringLiteral("属于别的用户");
    else if ((st.st_mode & 07777) != 0700)
        *why = QStringLiteral("权限为 %1，不是 0700").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    else
        return true;
    return false;
}
#endif

} // namespace

SingleInstance::SingleInstance(QString lockPath, QObject* parent)
    : QObject(parent), m_lockPath(std::move(lockPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::PrivateFolder(QString* error)
{
#ifdef Q_OS_WIN
    // The user's own local application data folder (AppData\Local); the runtime location there would be
    // the home folder itself.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty() && error)
        *error = QStringLiteral("找不到用户的本地数据文件夹");
    return dir;
#else
    // In a shared folder another user could take the lock's name first and keep the program from
    // starting, or read the lock's process number and host.
    QString why;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime, &why))
        return QDir::cleanPath(runtime);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        if (error)
            *error = QStringLiteral("找不到用户的缓存文件夹");
        return QString();
    }
    const QString dir = QDir(cache).filePath(QStringLiteral("Memvela"));
    const QByteArray name = QFile::encodeName(dir);
    QDir().mkpath(cache);
    if (::mkdir(name.constData(), 0700) != 0 && errno == EEXIST) {
        // Our own folder from before with a looser mode is tightened; anything else is left alone.
        struct stat st {};
        if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            ::chmod(name.constData(), 0700);
    }
    if (!IsPrivateFolder(dir, &why)) {
        if (error)
            *error = dir + QStringLiteral("：") + why;
        return QString();
    }
    return dir;
#endif
}

QString SingleInstance::NoPrivateFolderMessage(const QString& why)
{
    return QStringLiteral("找不到只属于你的文件夹来放Memvela的锁文件（%1），为安全起见没有打开数据文件。")
        .arg(why);
}

QString SingleInstance::DefaultLockPath(const QString& dataFilePath, QString* error)
{
    const QString dir = PrivateFolder(error);
    if (dir.isEmpty())
        return QString();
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
    // It holds the process number and the host name.
    QFile::setPermissions(m_lockPath, QFile::ReadOwner | QFile::WriteOwner);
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
            // Qt closes a server for good when it cannot take a connection (no descriptor left): a
            // caller that says nothing is let go soon, and the oldest goes when too many wait at once.
            m_open.push_back(socket);
            if (m_open.size() > kMaxOpenConnections) {
                QLocalSocket* oldest = m_open.front();
                m_open.erase(m_open.begin());
                oldest->abort();
            }
            QTimer::singleShot(m_idleTimeoutMs, socket, [socket] { socket->abort(); });
            connect(socket, &QObject::destroyed, this, [this, socket] {
                if (const auto it = std::find(m_open.begin(), m_open.end(), socket); it != m_open.end())
                    m_open.erase(it);
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const auto read = [this, socket] {
                if (socket->bytesAvailable() < kShowRequest.size())
                    return;
                const QByteArray request = socket->read(kShowRequest.size());
                if (request == kShowRequest) {
                    emit showRequested();
                } else if (request == kPlaceRequest) {
                    const QRect r = m_place ? m_place() : QRect();
                    socket->write(QStringLiteral("%1 %2 %3 %4\n")
                                      .arg(r.x())
                                      .arg(r.y())
                                      .arg(r.width())
                                      .arg(r.height())
                                      .toLatin1());
                }
                socket->disconnectFromServer(); // after what was written has gone
            };
            connect(socket, &QLocalSocket::readyRead, this, read);
            read();
        }
    });
}

std::optional<QRect> SingleInstance::AskRunningWhere(int timeoutMs)
{
    QLocalSocket socket;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        if (socket.canReadLine())
            loop.quit();
    });
    connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    connect(&socket, &QLocalSocket::connected, &loop, [&] { socket.write(kPlaceRequest); });
    timeout.start(timeoutMs);
    socket.connectToServer(ServerName(m_lockPath));
    if (socket.state() != QLocalSocket::UnconnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!socket.canReadLine())
        return std::nullopt; // a holder of an earlier version answers nothing
    const QList<QByteArray> fields = socket.readLine().trimmed().split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = fields[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect place(v[0], v[1], v[2], v[3]);
    return place.isValid() ? std::optional<QRect>(place) : std::nullopt;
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
