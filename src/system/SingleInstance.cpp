// The instance lock and its local socket.
#include "system/SingleInstance.h"

#include "records/SystemErrorText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <vector>

#ifdef Q_OS_WIN
#include <QLocalServer>
#include <QLocalSocket>
#else
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// The holder's answer to a place request, "x y w h\n"; nothing for any other (a holder of an earlier
// version answers nothing) or an empty place (its window is not shown).
std::optional<QRect> PlaceFromAnswer(const QByteArray& line)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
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

SingleInstance::~SingleInstance()
{
    m_server.reset(); // its calls first, while the rest of this object is still whole
}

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
    // A server that cannot listen leaves later starts ending all the same, only without bringing the
    // window back.
    m_server = std::make_unique<Server>(*this, ServerName(m_lockPath));
    return true;
}

QByteArray SingleInstance::Answer(const QByteArray& request)
{
    if (request == kShowRequest) {
        emit showRequested();
    } else if (request == kPlaceRequest) {
        const QRect r = m_place ? m_place() : QRect();
        return QStringLiteral("%1 %2 %3 %4\n").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toLatin1();
    }
    return {};
}

#ifdef Q_OS_WIN

class SingleInstance::Server {
public:
    Server(SingleInstance& owner, const QString& name) : m_owner(owner)
    {
        m_server = new QLocalServer(&owner);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        // Whoever holds the lock owns the name: a pipe left there was left by a crash.
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return;
        QObject::connect(m_server, &QLocalServer::newConnection, m_server, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection())
                Serve(socket);
        });
    }
    ~Server() { delete m_server; }

private:
    void Serve(QLocalSocket* socket)
    {
        // Qt closes a server for good when it cannot take a connection (no descriptor left): a caller
        // that says nothing is let go soon, and the oldest goes when too many wait at once.
        m_open.push_back(socket);
        if (m_open.size() > kMaxOpenConnections) {
            QLocalSocket* oldest = m_open.front();
            m_open.erase(m_open.begin());
            oldest->abort();
        }
        QTimer::singleShot(m_owner.m_idleTimeoutMs, socket, [socket] { socket->abort(); });
        QObject::connect(socket, &QObject::destroyed, m_server, [this, socket] {
            if (const auto it = std::find(m_open.begin(), m_open.end(), socket); it != m_open.end())
                m_open.erase(it);
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto read = [this, socket] {
            if (socket->bytesAvailable() < kShowRequest.size())
                return;
            socket->write(m_owner.Answer(socket->read(kShowRequest.size())));
            socket->disconnectFromServer(); // after what was written has gone
        };
        QObject::connect(socket, &QLocalSocket::readyRead, m_server, read);
        read();
    }

    SingleInstance& m_owner;
    QLocalServer* m_server = nullptr;
    std::vector<QLocalSocket*> m_open; // the calls being served, oldest first
};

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
    return PlaceFromAnswer(socket.canReadLine() ? socket.readLine() : QByteArray());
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

#else

namespace {

// A stream socket at `path`, not inherited by children, and the address for it; -1 when the path is
// too long for a socket address.
int LocalSocket(const QString& path, sockaddr_un* address)
{
    const QByteArray name = QFile::encodeName(path);
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address->sun_path))
        return -1;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// One call being served: its descriptor, what it said so far. It ends (closed, then deleted) when it has
// been answered, hangs up, or says nothing for the idle time.
class Call : public QObject {
public:
    Call(int fd, int idleMs) : m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
    {
        QTimer::singleShot(idleMs, this, [this] { End(); });
    }
    ~Call() override { Close(); }

    int fd() const { return m_fd; }
    QSocketNotifier& notifier() { return m_notifier; }
    QByteArray& said() { return m_said; }
    void End()
    {
        Close();
        deleteLater();
    }

private:
    void Close()
    {
        if (m_fd < 0)
            return;
        m_notifier.setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    QSocketNotifier m_notifier;
    QByteArray m_said;
};

} // namespace

class SingleInstance::Server {
public:
    Server(SingleInstance& owner, const QString& path) : m_owner(owner)
    {
        sockaddr_un address;
        m_fd = LocalSocket(path, &address);
        if (m_fd < 0)
            return;
        // Whoever holds the lock owns the name: a socket left there was left by a crash. The folder is
        // the user's private one; the socket is closed to others all the same.
        ::unlink(address.sun_path);
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(address.sun_path, 0700) != 0 || ::listen(m_fd, 50) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_path = address.sun_path;
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { Accept(); });
    }
    ~Server()
    {
        while (!m_open.empty())
            delete m_open.front(); // its end takes it off the list
        m_notifier.reset();
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_path.constData());
        }
    }

private:
    void Accept()
    {
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                Serve(fd);
                continue;
            }
            if ((errno == EMFILE || errno == ENFILE) && !m_open.empty()) {
                // No descriptor left: the oldest caller goes, so that the server keeps listening.
                delete m_open.front();
                continue;
            }
            if (errno == EMFILE || errno == ENFILE) {
                // Nothing of ours to free: listen again a little later instead of spinning.
                m_notifier->setEnabled(false);
                QTimer::singleShot(100, m_notifier.get(), [this] { m_notifier->setEnabled(true); });
            }
            return; // EAGAIN: all taken
        }
    }

    void Serve(int fd)
    {
        // A caller that says nothing is let go soon, and the oldest goes when too many wait at once.
        auto* call = new Call(fd, m_owner.m_idleTimeoutMs);
        m_open.push_back(call);
        QObject::connect(call, &QObject::destroyed, m_notifier.get(), [this, call] {
            if (const auto it = std::find(m_open.begin(), m_open.end(), call); it != m_open.end())
                m_open.erase(it);
        });
        if (m_open.size() > kMaxOpenConnections)
            delete m_open.front();
        QObject::connect(&call->notifier(), &QSocketNotifier::activated, call, [this, call] { Read(call); });
    }

    void Read(Call* call)
    {
        char buffer[64];
        const ssize_t n = ::read(call->fd(), buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) {
            call->End();
            return;
        }
        call->said().append(buffer, n);
        if (call->said().size() < kShowRequest.size())
            return;
        const QByteArray answer = m_owner.Answer(call->said().left(kShowRequest.size()));
        // A few bytes into an empty socket are taken whole, and still reach the caller after the close.
        if (!answer.isEmpty())
            ::send(call->fd(), answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        call->End();
    }

    SingleInstance& m_owner;
    int m_fd = -1;
    QByteArray m_path;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<Call*> m_open; // the calls being served, oldest first
};

namespace {

// Connected to the holder's socket, or -1. A holder whose queue of callers is full is tried again until
// `deadline`, with the events of this thread handled meanwhile when `withEvents` (the holder may live here).
int ConnectToHolder(const QString& path, const QDeadlineTimer& deadline, bool withEvents)
{
    sockaddr_un address;
    for (;;) {
        const int fd = LocalSocket(path, &address);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        if (error != EAGAIN || deadline.hasExpired())
            return -1;
        if (withEvents)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        else
            ::usleep(10000);
    }
}

} // namespace

std::optional<QRect> SingleInstance::AskRunningWhere(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const int fd = ConnectToHolder(ServerName(m_lockPath), deadline, true);
    if (fd < 0)
        return std::nullopt;
    QByteArray answer;
    if (::send(fd, kPlaceRequest.constData(), size_t(kPlaceRequest.size()), MSG_NOSIGNAL) == kPlaceRequest.size()) {
        QEventLoop loop;
        QSocketNotifier readable(fd, QSocketNotifier::Read);
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(&readable, &QSocketNotifier::activated, &loop, [&] {
            char buffer[64];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                answer.append(buffer, n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || n == 0 || answer.contains('\n') ||
                answer.size() > 256)
                loop.quit();
        });
        timeout.start(int(std::max<qint64>(deadline.remainingTime(), 0)));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    ::close(fd);
    const qsizetype end = answer.indexOf('\n');
    return PlaceFromAnswer(end < 0 ? QByteArray() : answer.left(end + 1));
}

bool SingleInstance::AskRunningToShow(int timeoutMs)
{
    const int fd = ConnectToHolder(ServerName(m_lockPath), QDeadlineTimer(timeoutMs), false);
    if (fd < 0)
        return false;
    // A few bytes into an empty socket are taken whole, and the holder reads them after the close.
    const bool sent =
        ::send(fd, kShowRequest.constData(), size_t(kShowRequest.size()), MSG_NOSIGNAL) == kShowRequest.size();
    ::close(fd);
    return sent;
}

#endif

} // namespace memvela
