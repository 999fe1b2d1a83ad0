// DataFileBytes: a capped read of a regular file.
#include "records/DataFileBytes.h"

#include "records/SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace memvela {

namespace {

bool refuse(QByteArray& bytes, QString* error, const QString& why)
{
    bytes = QByteArray();
    if (error)
        *error = why;
    return false;
}

QString notRegularText()
{
    return QStringLiteral("不是普通文件");
}

// Reads on to the end, never past one byte over the cap: a file's size may understate what it gives
// (files under /proc say 0), and a file that grows meanwhile is read to its new end.
template <class ReadSome> bool readCapped(QByteArray& bytes, qint64 sizeHint, ReadSome readSome)
{
    const qint64 limit = kMaxDataFileBytes + 1;
    qsizetype done = 0;
    bytes.resize(qsizetype(std::clamp<qint64>(sizeHint + 1, 1, limit)));
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() >= limit)
                break;
            bytes.resize(qsizetype(std::min<qint64>(limit, bytes.size() + std::max<qsizetype>(bytes.size() / 2, 4096))));
        }
        const qint64 n = readSome(bytes.data() + done, bytes.size() - done);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += qsizetype(n);
    }
    bytes.resize(done);
    return true;
}

} // namespace

QString DataFileTooLargeText()
{
    return QStringLiteral("文件大于 %1 MiB").arg(kMaxDataFileBytes >> 20);
}

bool ReadDataFileBytes(const QString& path, QByteArray& bytes, QString* error)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (info.isDir())
        return refuse(bytes, error, SystemErrorText(EISDIR));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return refuse(bytes, error, ChineseErrorText(file.errorString()));
    if (!info.isFile())
        return refuse(bytes, error, notRegularText());
    if (file.size() > kMaxDataFileBytes)
        return refuse(bytes, error, DataFileTooLargeText());
    const bool read = readCapped(bytes, file.size(), [&](char* to, qsizetype room) { return file.read(to, room); });
    if (!read || file.error() != QFileDevice::NoError)
        return refuse(bytes, error, ChineseErrorText(file.errorString()));
#else
    // Opened without waiting, so that a pipe with no writer does not hold the program; checked on the
    // open file itself, so that no swap after a look slips another kind of file in.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return refuse(bytes, error, SystemErrorText(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse(bytes, error, SystemErrorText(errno));
    if (S_ISDIR(st.st_mode))
        return refuse(bytes, error, SystemErrorText(EISDIR));
    if (!S_ISREG(st.st_mode))
        return refuse(bytes, error, notRegularText());
    if (st.st_size > kMaxDataFileBytes)
        return refuse(bytes, error, DataFileTooLargeText());
    int code = 0;
    const bool read = readCapped(bytes, st.st_size, [&](char* to, qsizetype room) -> qint64 {
        for (;;) {
            const ssize_t n = ::read(fd, to, size_t(std::min<qsizetype>(room, qsizetype(1) << 24)));
            if (n >= 0)
                return qint64(n);
            if (errno != EINTR) {
                code = errno;
                return -1;
            }
        }
    });
    if (!read)
        return refuse(bytes, error, SystemErrorText(code));
#endif
    if (bytes.size() > kMaxDataFileBytes)
        return refuse(bytes, error, DataFileTooLargeText());
    return true;
}

} // namespace memvela
