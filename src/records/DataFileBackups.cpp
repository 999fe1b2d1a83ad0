// Backups beside the data file: the bytes of a version whose lines a save would drop or change, kept once
// before that save, under the first free of ten names (the oldest replaced only when none is free).
#include "records/Records.h"

#include "records/SafeWrite.h"
#include "records/SystemErrorText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <vector>

namespace memvela {

namespace {

// Errors that no other file name would avoid.
bool failsEveryName(int code)
{
    return code == ENOSPC || code == EFBIG || code == EIO || code == EROFS
#ifdef EDQUOT
           || code == EDQUOT
#endif
        ;
}

bool holds(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.size() == bytes.size() && f.open(QIODevice::ReadOnly) && f.readAll() == bytes;
}

QFileDevice::Permissions permissionsOf(int mode)
{
    const int owner = (mode >> 6) & 7;
    return QFileDevice::Permissions::fromInt(owner << 12 | owner << 8 | ((mode >> 3) & 7) << 4 | (mode & 7));
}

} // namespace

QString Records::BackupFileName(int index)
{
    return BackupFileName(DataFileName(), index);
}

QString Records::BackupFileName(const QString& dataFileName, int index)
{
    return index == 0 ? dataFileName + QStringLiteral(".bak")
                      : dataFileName + QStringLiteral(".%1.bak").arg(index);
}

QString Records::backupFilePath(int index) const
{
    const QFileInfo info(m_dataFilePath);
    return info.dir().filePath(BackupFileName(info.fileName(), index));
}

bool Records::writeBackupIfPending(QString* error)
{
    if (!m_backupPending)
        return true;
    // Each backup holds bytes that some earlier save dropped, so none is replaced while another name is
    // free: the first free name takes the new one, and only when all are taken is the oldest replaced.
    // A name blocked by a folder or a write-protected file is passed over.
    struct Taken {
        QString path;
        QDateTime modified;
    };
    std::vector<QString> free;
    std::vector<Taken> replaceable;
    for (int i = 0; i < kBackupCount; ++i) {
        const QString path = backupFilePath(i);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            free.push_back(path);
            continue;
        }
        if (!info.isFile() || info.isSymLink())
            continue;
        if (holds(path, m_pendingBackup)) {
            m_backupPending = false; // kept already
            m_pendingBackup = QByteArray();
            return true;
        }
        if (info.permissions() & QFileDevice::WriteOwner)
            replaceable.push_back({path, info.lastModified()});
    }
    std::stable_sort(replaceable.begin(), replaceable.end(),
                     [](const Taken& a, const Taken& b) { return a.modified < b.modified; });
    for (const Taken& t : replaceable)
        free.push_back(t.path);

    QString lastError = SystemErrorText(EEXIST);
    for (const QString& path : free) {
        int code = 0;
        // A copy is no more readable than the file itself, an older backup it replaces included.
        const int mode = FileModeOr(m_dataFilePath);
        if (QFileInfo::exists(path))
            QFile::setPermissions(path, permissionsOf(mode));
        if (WriteFileWhole(path, m_pendingBackup, &lastError, &code, mode)) {
            m_backupPending = false;
            m_pendingBackup = QByteArray();
            return true;
        }
        if (failsEveryName(code))
            break;
    }
    if (error)
        *error = lastError;
    return false;
}

} // namespace memvela
