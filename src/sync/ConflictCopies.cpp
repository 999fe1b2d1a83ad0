// ConflictCopies: recognising conflict copies by name, reading the ones that are safe to read, and
// putting merged ones away.
#include "sync/ConflictCopies.h"

#include "sync/SyncState.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace memvela {

namespace {

// "数据.txt" -> ("数据", ".txt"); a name without a dot has no suffix.
std::pair<QString, QString> splitName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

// The two patterns for one data file, compiled once per scan.
class CopyNames {
public:
    explicit CopyNames(const QString& dataFileName)
    {
        const auto [stem, suffix] = splitName(dataFileName);
        m_stem = stem;
        const QString s = QRegularExpression::escape(stem);
        const QString x = QRegularExpression::escape(suffix);
        // \z, not $: "$" would also match before a final line break.
        static const QString syncthing = QStringLiteral(R"(^%1\.sync-conflict-\d{8}-\d{6}-[A-Za-z0-9]+%2\z)");
        // Nextcloud, ownCloud and Dropbox put a phrase in brackets after the stem; the words before and
        // after "conflicted copy" name a person, a device, a date.
        static const QString bracketed = QStringLiteral(R"(^%1 \([^()]*conflicted copy[^()]*\)%2\z)");
        m_a.setPattern(syncthing.arg(s, x));
        m_b.setPattern(bracketed.arg(s, x));
        m_b.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    }
    bool Matches(const QString& name) const
    {
        if (name.size() <= m_stem.size() || !name.startsWith(m_stem, Qt::CaseInsensitive))
            return false;
        // Nearly every name in the folder fails this plain test; only one that passes costs the
        // expressions' compilation, which the window's first look would otherwise pay before its first paint.
        if (!name.contains(u".sync-conflict-") && !name.contains(u"conflicted copy", Qt::CaseInsensitive))
            return false;
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c == u'\x7f'; }))
            return false;
        return m_a.match(name).hasMatch() || m_b.match(name).hasMatch();
    }

private:
    QString m_stem;
    QRegularExpression m_a;
    QRegularExpression m_b;
};

// Every name in the folder, without asking the system anything about the files themselves.
template <class Each> void eachName(const QString& folder, Each each)
{
#ifdef Q_OS_WIN
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        each(it.fileName());
    }
#else
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
            continue;
        each(QFile::decodeName(e->d_name));
    }
    ::closedir(dir);
#endif
}

struct Found {
    QString path;
    qint64 modifiedMs;
};

// The copies by name, oldest first; only the few whose names match are looked at.
std::vector<Found> findCopies(const QString& dataFilePath)
{
    const QFileInfo data(dataFilePath);
    const CopyNames names(data.fileName());
    const QString folder = data.absolutePath();
    std::vector<Found> found;
    eachName(folder, [&](const QString& name) {
        if (names.Matches(name)) {
            const QString path = folder + QLatin1Char('/') + name;
            found.push_back({path, QFileInfo(path).lastModified().toMSecsSinceEpoch()});
        }
    });
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.modifiedMs < b.modifiedMs; });
    return found;
}

#ifndef Q_OS_WIN
// Reads a copy when it is a regular file of ours (or of the data file's owner) no larger than maxBytes.
// Opened without following a link and without waiting on a FIFO, then checked on the open file itself,
// so that a swap between the look and the open reads nothing else.
bool readSafely(const QString& path, uid_t dataOwner, qint64 maxBytes, QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
              (st.st_uid == ::geteuid() || st.st_uid == dataOwner) && st.st_size <= maxBytes;
    if (ok) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += qsizetype(n);
        }
        // A copy that grew or shrank meanwhile is still being written: another look takes it.
        char extra;
        ok = done == bytes.size() && ::read(fd, &extra, 1) == 0;
    }
    ::close(fd);
    return ok;
}
#endif

} // namespace

bool IsConflictCopyName(const QString& dataFileName, const QString& fileName)
{
    return CopyNames(dataFileName).Matches(fileName);
}

QStringList FindConflictCopies(const QString& dataFilePath)
{
    QStringList copies;
    for (const Found& f : findCopies(dataFilePath))
        copies << f.path;
    return copies;
}

std::vector<ConflictCopy> ReadConflictCopies(const QString& dataFilePath, int limit, qint64 maxBytes, bool* more)
{
    std::vector<ConflictCopy> out;
    if (more)
        *more = false;
#ifndef Q_OS_WIN
    struct stat data {};
    const uid_t dataOwner = ::stat(QFile::encodeName(dataFilePath).constData(), &data) == 0 ? data.st_uid
                                                                                            : ::geteuid();
#endif
    for (const Found& f : findCopies(dataFilePath)) {
        if (int(out.size()) >= limit) {
            if (more)
                *more = true;
            break;
        }
        ConflictCopy copy{f.path, {}};
#ifdef Q_OS_WIN
        const QFileInfo info(f.path);
        if (!info.isFile() || info.isSymLink() || info.size() > maxBytes)
            continue;
        QFile file(f.path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        copy.bytes = file.read(maxBytes + 1);
        if (file.error() != QFileDevice::NoError || copy.bytes.size() > maxBytes)
            continue;
#else
        if (!readSafely(f.path, dataOwner, maxBytes, copy.bytes))
            continue;
#endif
        out.push_back(std::move(copy));
    }
    return out;
}

QString MergedCopyPath(const QString& dataFilePath, const QDateTime& when, const QString& folder)
{
    const QFileInfo data(dataFilePath);
    const QDir dir = folder.isEmpty() ? data.dir() : QDir(folder);
    const QString base =
        data.fileName() + QStringLiteral(".merged-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1;; ++n) {
        const QString name =
            base + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".bak");
        const QString path = dir.filePath(name);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

QString PutMergedCopyAway(const QString& copyPath, const QString& dataFilePath, const QDateTime& when)
{
    const QString folder = MergedCopiesFolder(dataFilePath);
    if (folder.isEmpty())
        return QString();
    const QString target = MergedCopyPath(dataFilePath, when, folder);
    // Across file systems QFile copies and removes; the copy takes the moment it was put away, which
    // the pruning goes by.
    if (!QFile::rename(copyPath, target))
        return QString();
    QFile moved(target);
    if (moved.open(QIODevice::ReadWrite))
        moved.setFileTime(when, QFileDevice::FileModificationTime);
    moved.close();
    PruneMergedCopies(folder, when);
    return target;
}

} // namespace memvela
