// FileStamp: stat and hash of the data file.
#include "sync/FileStamp.h"

#include "sync/CappedRead.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace memvela {

FileStamp FileStamp::Stat(const QString& path)
{
    FileStamp s;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.isFile())
        return s;
    s.exists = true;
    s.size = info.size();
    s.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.exists = true;
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
#endif
    return s;
}

FileStamp FileStamp::Of(const QString& path, QByteArrayView content)
{
    FileStamp s = Stat(path);
    s.hash = Hash(content);
    return s;
}

QByteArray FileStamp::Hash(QByteArrayView content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha1);
}

bool FileStamp::SameMetadata(const FileStamp& other) const
{
    return exists == other.exists && size == other.size && modifiedNs == other.modifiedNs &&
           device == other.device && inode == other.inode;
}

DiskVersion CompareWithDisk(const QString& path, FileStamp& seen, QByteArray* content, FileStamp* found)
{
    FileStamp now = FileStamp::Stat(path);
    if (!now.exists)
        return seen.exists ? DiskVersion::Gone : DiskVersion::Same;
    if (now.SameMetadata(seen))
        return DiskVersion::Same;
    // A device, a pipe or a file over the cap in its place is no version of the list.
    QByteArray bytes;
    if (ReadCapped(path, bytes) != CappedRead::Read)
        return DiskVersion::Gone;
    now.hash = FileStamp::Hash(bytes);
    if (now.hash == seen.hash) {
        // Touched or replaced by its own copy: the same version.
        seen = now;
        return DiskVersion::Same;
    }
    if (found)
        *found = now;
    if (content)
        *content = std::move(bytes);
    return DiskVersion::Changed;
}

} // namespace memvela
