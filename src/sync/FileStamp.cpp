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

inline uint64_t mixWord(uint64_t lane, uint64_t word)
{
    return rotl(lane + word * kPrime2, 31) * kPrime1;
}

// One word into each lane.
inline void mixStripe(uint64_t lane[4], const unsigned char* p)
{
    for (int i = 0; i < 4; ++i)
        lane[i] = mixWord(lane[i], loadWord(p + 8 * i));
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
        const size_t take = std::min(n, size_t(kStripe - m_tailSize));
        std::memcpy(m_tail + m_tailSize, p, take);
        m_tailSize += int(take);
        p += take;
        n -= take;
        if (m_tailSize < kStripe)
            return;
        mixStripe(m_lane, m_tail);
        m_tailSize = 0;
    }
    uint64_t lane[4] = {m_lane[0], m_lane[1], m_lane[2], m_lane[3]};
    for (; n >= kStripe; p += kStripe, n -= kStripe)
        mixStripe(lane, p);
    std::copy_n(lane, 4, m_lane);
    std::memcpy(m_tail, p, n);
    m_tailSize = int(n);
}

QByteArray ContentHash::Result() const
{
    uint64_t lane[4] = {m_lane[0], m_lane[1], m_lane[2], m_lane[3]};
    // The words left go to their lanes in turn, the last one filled up with zeros.
    for (int at = 0; at < m_tailSize; at += 8) {
        unsigned char word[8] = {};
        std::memcpy(word, m_tail + at, size_t(std::min(8, m_tailSize - at)));
        lane[at / 8] = mixWord(lane[at / 8], loadWord(word));
    }
    // The length tells apart contents that differ only by trailing zero bytes.
    uint64_t a = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18);
    uint64_t b = rotl(lane[0], 29) ^ (lane[1] * kPrime3) ^ rotl(lane[2], 41) ^ (lane[3] * kPrime4);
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
