// SyncState: the per-user state folder and this computer's name.
#include "sync/SyncState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>

namespace memvela {

QString SyncStateFolder()
{
#ifdef Q_OS_WIN
    QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    // A relative XDG_STATE_HOME is ignored, as that variable must hold an absolute path.
    QString root = qEnvironmentVariable("XDG_STATE_HOME");
    if (root.isEmpty() || QDir::isRelativePath(root))
        root = QDir::homePath() + QStringLiteral("/.local/state");
#endif
    const QString folder = root + QStringLiteral("/Memvela");
    if (!QDir().mkpath(folder))
        return QString();
    // Owner-only permissions are set on every call, also on a folder that already existed.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString ThisComputer()
{
    // Once a name is known it stays for the life of the process, and the file is not read again.
    static QString cached;
    if (!cached.isEmpty())
        return cached;
    const QString folder = SyncStateFolder();
    const QString path = folder + QStringLiteral("/computer");
    QFile file(path);
    if (!folder.isEmpty() && file.open(QIODevice::ReadOnly)) {
        // At most 64 bytes are read; a tab would break the deletion log's tab-separated fields, so
        // such a name is replaced by a new one written over the file.
        const QString id = QString::fromUtf8(file.read(64)).trimmed();
        if (!id.isEmpty() && !id.contains(u'\t'))
            return cached = id;
        file.close();
    }
    const quint64 r = QRandomGenerator::system()->generate64();
    // Base 36 of a 64-bit number: at most 13 characters from 0-9 and a-z. When the state folder is
    // missing the name is not stored, so it differs on each run.
    const QString id = QString::number(r, 36);
    if (!folder.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(id.toUtf8());
    return cached = id;
}

QString MergedCopiesFolder(const QString& dataFilePath)
{
    const QString state = SyncStateFolder();
    if (state.isEmpty())
        return QString();
    // The first 16 hex characters of the SHA-1 of the absolute path name one folder per data file
    // path.
    const QByteArray key = QCryptographicHash::hash(QFileInfo(dataFilePath).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(16);
    const QString folder = state + QStringLiteral("/merged/") + QString::fromLatin1(key);
    return QDir().mkpath(folder) ? folder : QString();
}

void PruneMergedCopies(const QString& folder, const QDateTime& now)
{
    if (folder.isEmpty())
        return;
    // QDir::Time lists newest first; symbolic links are left out, so none is removed.
    QFileInfoList copies = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time);
    const QDateTime oldest = now.addDays(-kKeepMergedDays);
    // Newest first (a copy put away takes the time of that moment): the last few stay, a month at most.
    for (qsizetype i = 0; i < copies.size(); ++i) {
        // With 12 copies, the eleventh and twelfth go whatever their age, and any copy older than
        // 30 days goes too.
        if (i >= kKeepMergedCopies || copies[i].lastModified() < oldest)
            QFile::remove(copies[i].filePath());
    }
}

} // namespace memvela
