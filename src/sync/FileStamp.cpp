// FileStamp: stat and hash of the data file.
#include "sync/FileStamp.h"

#include "sync/CappedRead.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cstring>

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
    ContentHash hash;
    hash.Add(content);
    return hash.Result();
}

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;

uint64_t rotl(uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

uint64_t loadWord(const unsigned char* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w); // little-endian whatever the machine, so that every build agrees
    return w;
}

inline void mixWord(uint64_t& a, uint64_t& b, uint64_t word)
{
    a = rotl(a + word * kPrime2, 31) * kPrime1;
    b = rotl(b + (word ^ kPrime4) * kPrime3, 27) * kPrime2;
}

uint64_t avalanche(uint64_t h)
{
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

} // namespace

void ContentHash::Add(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = size_t(bytes.size());
    if (n == 0)
        return; // an empty view may have no data at all
    m_length += n;
    if (m_tailSize > 0) {
        const size_t take = std::min(n, size_t(8 - m_tailSize));
        std::memcpy(m_tail + m_tailSize, p, take);
        m_tailSize += int(take);
        p += take;
        n -= take;
        if (m_tailSize < 8)
            return;
        mixWord(m_a, m_b, loadWord(m_tail));
        m_tailSize = 0;
    }
    uint64_t a = m_a;
    uint64_t b = m_b;
    for (; n >= 8; p += 8, n -= 8)
        mixWord(a, b, loadWord(p));
    m_a = a;
    m_b = b;
    std::memcpy(m_tail, p, n);
    m_tailSize = int(n);
}

QByteArray ContentHash::Result() const
{
    uint64_t a = m_a;
    uint64_t b = m_b;
    if (m_tailSize > 0) {
        unsigned char last[8] = {};
        std::memcpy(last, m_tail, size_t(m_tailSize));
        mixWord(a, b, loadWord(last));
    }
    // The length tells apart contents that differ only by trailing zero bytes.
    a = avalanche(a ^ m_length * kPrime1);
    b = avalanche(b ^ m_length * kPrime4);
    a += b;
    b += a;
    QByteArray out(16, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) {
        out[i] = char(a >> (8 * i));
        out[8 + i] = char(b >> (8 * i));
    }
    return out;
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
