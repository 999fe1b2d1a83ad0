// CappedRead: a capped read of a regular file.
#include "sync/CappedRead.h"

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

// Reads on to the end, never past one byte over the cap: a file's size may understate what it gives
// (files under /proc say 0), and a file that grows meanwhile is read to its new end.
template <class ReadSome> bool readOn(QByteArray& bytes, qint64 sizeHint, ReadSome readSome)
{
    const qint64 limit = kMaxDataFileBytes + 1;
    qsizetype done = 0;
    bytes.resize(qsizetype(std::clamp<qint64>(sizeHint + 1, 1, limit)));
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() >= limit)
                break;
            const qint64 grown = bytes.size() + std::max<qsizetype>(bytes.size() / 2, 4096);
            bytes.resize(qsizetype(std::min(limit, grown)));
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

CappedRead refuse(QByteArray& bytes, CappedRead why)
{
    bytes = QByteArray();
    return why;
}

} // namespace

CappedRead ReadCapped(const QString& path, QByteArray& bytes, int* errorCode, QString* qtError)
{
#ifdef Q_OS_WIN
    Q_UNUSED(errorCode);
    const QFileInfo info(path);
    if (info.isDir())
        return refuse(bytes, CappedRead::IsFolder);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (qtError)
            *qtError = file.errorString();
        return refuse(bytes, CappedRead::Failed);
    }
    if (!info.isFile())
        return refuse(bytes, CappedRead::NotRegular);
    if (file.size() > kMaxDataFileBytes)
        return refuse(bytes, CappedRead::TooLarge);
    const bool read =
        readOn(bytes, file.size(), [&](char* to, qsizetype room) { return file.read(to, room); });
    if (!read || file.error() != QFileDevice::NoError) {
        if (qtError)
            *qtError = file.errorString();
        return refuse(bytes, CappedRead::Failed);
    }
#else
    Q_UNUSED(qtError);
    const auto failed = [&](int code) {
        if (errorCode)
            *errorCode = code;
        return refuse(bytes, CappedRead::Failed);
    };
    // Opened without waiting, so that a pipe with no writer does not hold the program; checked on the
    // open file itself, so that no swap after a look slips another kind of file in.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return failed(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failed(errno);
    if (S_ISDIR(st.st_mode))
        return refuse(bytes, CappedRead::IsFolder);
    if (!S_ISREG(st.st_mode))
        return refuse(bytes, CappedRead::NotRegular);
    if (st.st_size > kMaxDataFileBytes)
        return refuse(bytes, CappedRead::TooLarge);
    int code = 0;
    const bool read = readOn(bytes, st.st_size, [&](char* to, qsizetype room) -> qint64 {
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
        return failed(code);
#endif
    if (bytes.size() > kMaxDataFileBytes)
        return refuse(bytes, CappedRead::TooLarge);
    return CappedRead::Read;
}

} // namespace memvela
