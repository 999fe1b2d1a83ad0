// SafeWrite: a whole-or-nothing file write. Each layer is checked on its own (every write, the sync, the
// size on disk), because a buffered write that "succeeds" can still lose its bytes when the disk is full.
#include "records/SafeWrite.h"

#include "records/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <utility>

#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <cstdio> // renameat2
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace memvela {

namespace {

// Writes go to the file a link names, as a text editor would, so a data file kept elsewhere stays there.
QString resolvedTarget(const QString& path)
{
    QFileInfo info(path);
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

bool fail(QString* error, int* errorCode, int code, const QString& text = QString())
{
    if (error)
        *error = text.isEmpty() ? SystemErrorText(code) : ChineseErrorText(text);
    if (errorCode)
        *errorCode = code;
    return false;
}

#ifndef Q_OS_WIN
// Writers through here take turns at a folder for the moments when the finished file has its temporary
// name: giving it that name, the caller's last look at the old file, and the rename. No writer then
// removes another's finished file, and none renames over a version that another put there after its look.
class FolderTurn {
public:
    FolderTurn() = default;
    ~FolderTurn() { Leave(); }
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

    void Take(const QByteArray& folder)
    {
        m_fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    void Leave()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};
#endif

} // namespace

#ifndef Q_OS_WIN
QString foreignLink(const QString& path, int depth)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (const QString& part : parts) {
        const QString parent = prefix.isEmpty() ? QStringLiteral("/") : prefix;
        prefix += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(prefix);
        struct stat link {};
        if (::lstat(name.constData(), &link) != 0)
            return QString(); // the rest does not exist yet
        if (!S_ISLNK(link.st_mode))
            continue;
        struct stat dir {};
        if (::stat(QFile::encodeName(parent).constData(), &dir) == 0 && (dir.st_mode & S_ISVTX) &&
            (dir.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid)
            return prefix;
        if (depth >= 40)
            return QString(); // a loop: opening it fails on its own
        // Where the link leads, checked the same way; the rest of the path continues from there.
        const QString target = QFile::symLinkTarget(prefix);
        if (target.isEmpty())
            return QString();
        if (QString found = foreignLink(target, depth + 1); !found.isEmpty())
            return found;
    }
    return QString();
}
#endif

QString ForeignLinkOnTheWay(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return QString();
#else
    return foreignLink(path, 0);
#endif
}

QString SaveLeftoverPath(const QString& path)
{
    const QFileInfo info(resolvedTarget(path));
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1String(".saving"));
}

void RemoveSaveLeftover(const QString& path)
{
    const QString leftover = SaveLeftoverPath(path);
#ifndef Q_OS_WIN
    FolderTurn turn;
    turn.Take(QFile::encodeName(QFileInfo(leftover).absolutePath()));
#endif
    const QFileInfo info(leftover);
    if (info.isFile() && !info.isSymLink())
        QFile::remove(leftover);
}

int FileModeOr(const QString& path, int fallback)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return fallback;
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return fallback;
    // Another user's file in our file's place says nothing about how private our entries are.
    if (st.st_uid != ::geteuid())
        return fallback;
    return int(st.st_mode & 0777);
#endif
}

bool WriteFileWhole(const QString& path, QByteArrayView bytes, QString* error, int* errorCode,
                    int newFileMode)
{
    bool given = false;
    return WriteFilePieces(
        path,
        [&](QByteArrayView& piece) {
            piece = bytes;
            return !std::exchange(given, true);
        },
        error, errorCode, newFileMode);
}

#ifdef Q_OS_WIN

bool WriteFilePieces(const QString& path, const std::function<bool(QByteArrayView& piece)>& next,
                     QString* error, int* errorCode, int, const BeforeRename& beforeRename,
                     const AfterRename& afterRename)
{
    // QSaveFile says these two in English words of its own, which no system text matches.
    const QFileInfo target(path);
    if (target.isDir())
        return fail(error, errorCode, EISDIR);
    if (target.exists() && !target.isWritable())
        return fail(error, errorCode, EACCES);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, errorCode, EIO, file.errorString());
    qint64 total = 0;
    for (QByteArrayView bytes; next(bytes);) {
        for (qsizetype done = 0; done < bytes.size();) {
            const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                file.cancelWriting();
                return fail(error, errorCode, ENOSPC, file.errorString());
            }
            done += qsizetype(n);
        }
        total += bytes.size();
    }
    if (!file.flush() || file.size() != total) {
        file.cancelWriting();
        return fail(error, errorCode, EIO, file.errorString());
    }
    if (beforeRename && !beforeRename(QString())) {
        file.cancelWriting();
        return fail(error, errorCode, ECANCELED);
    }
    if (!file.commit())
        return fail(error, errorCode, EIO, file.errorString());
    if (afterRename)
        afterRename(QString());
    return true;
}

#else

bool WriteFilePieces(const QString& path, const std::function<bool(QByteArrayView& piece)>& next,
                     QString* error, int* errorCode, int newFileMode, const BeforeRename& beforeRename,
                     const AfterRename& afterRename)
{
    // Another user's link in /tmp would have us write over whatever file of ours it names.
    if (!ForeignLinkOnTheWay(path).isEmpty())
        return fail(error, errorCode, EACCES);
    const QString target = resolvedTarget(path);
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray leftover = QFile::encodeName(SaveLeftoverPath(target));
    const QByteArray dirName = QFile::encodeName(QFileInfo(target).absolutePath());

    struct stat old {};
    const bool hadOld = ::stat(targetName.constData(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode))
        return fail(error, errorCode, EISDIR);
    if (hadOld && !S_ISREG(old.st_mode))
        return fail(error, errorCode, EINVAL);
    // A write-protected file is kept as it is, as an editor would.
    if (hadOld && ::access(targetName.constData(), W_OK) != 0)
        return fail(error, errorCode, errno);

    // An unnamed file vanishes by itself when the program dies while writing it. Where the system has
    // none, the named file is ours for the whole write.
    FolderTurn turn;
    bool named = false;
    // A replacement starts private and takes the old file's mode before its first byte: our own file's
    // mode only. In a folder that others may write, a file of theirs can hold the name, and its loose
    // mode would hand them what we write.
    const bool oldIsOurs = hadOld && old.st_uid == ::geteuid();
    const mode_t mode = oldIsOurs ? 0600 : mode_t(newFileMode) & 0777;
    int fd = ::open(dirName.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        named = true;
        turn.Take(dirName);
        ::unlink(leftover.constData()); // from a crash in the moment between link and rename
        fd = ::open(leftover.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }
    if (fd < 0)
        return fail(error, errorCode, errno);
    const auto abandon = [&](int code) {
        if (fd >= 0)
            ::close(fd);
        if (named)
            ::unlink(leftover.constData());
        return fail(error, errorCode, code);
    };

    if (oldIsOurs && ::fchmod(fd, old.st_mode & 07777) != 0)
        return abandon(errno);
    off_t total = 0;
    for (QByteArrayView bytes; next(bytes);) {
        const char* data = bytes.data();
        for (qsizetype left = bytes.size(); left > 0;) {
            const ssize_t n = ::write(fd, data, size_t(std::min<qsizetype>(left, 1 << 20)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return abandon(errno);
            if (n == 0)
                return abandon(ENOSPC);
            data += n;
            left -= n;
        }
        total += off_t(bytes.size());
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    struct stat written {};
    if (::fstat(fd, &written) != 0)
        return abandon(errno);
    if (written.st_size != total)
        return abandon(EIO);
    if (!named) {
        turn.Take(dirName);
        ::unlink(leftover.constData()); // from a crash in the moment between link and rename
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, leftover.constData(), AT_SYMLINK_FOLLOW) != 0)
            return abandon(errno);
        named = true;
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(errno);
    if (beforeRename && !beforeRename(QFile::decodeName(leftover)))
        return abandon(ECANCELED);
    // Exchanged, the version that held the name in the instant of the rename is still there to be seen;
    // a file system that cannot exchange (or no old file) takes the plain rename.
    bool exchanged = false;
    if (afterRename) {
        exchanged = ::renameat2(AT_FDCWD, leftover.constData(), AT_FDCWD, targetName.constData(),
                                RENAME_EXCHANGE) == 0;
        if (!exchanged && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT &&
            errno != EXDEV)
            return abandon(errno);
    }
    if (!exchanged && ::rename(leftover.constData(), targetName.constData()) != 0)
        return abandon(errno);
    if (afterRename) {
        afterRename(exchanged ? QFile::decodeName(leftover) : QString());
        if (exchanged)
            ::unlink(leftover.constData());
    }
    turn.Leave();

    // The rename itself reaches the disk with the folder; a failure here no longer risks the old file.
    const int dirFd = ::open(dirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

#endif

} // namespace memvela
