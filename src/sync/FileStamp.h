// FileStamp: which version of a file a reader or writer last saw: size, modification time and (where
// the system has them) device and inode, plus a hash of the content. Metadata that still agrees means
// the same file without reading it; metadata that differs (a sync tool's rename, a rewrite in place,
// a touch) is settled by the content.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace memvela {

struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 device = 0;
    quint64 inode = 0;
    QByteArray hash; // of the content; empty when not known

    // Metadata only, following symbolic links; no content is read.
    static FileStamp Stat(const QString& path);
    // The stamp of content just read from or written to path, taken right after.
    static FileStamp Of(const QString& path, QByteArrayView content);
    static QByteArray Hash(QByteArrayView content);

    bool SameMetadata(const FileStamp& other) const;
};

// The hash of FileStamp, fed piece by piece: the same result as FileStamp::Hash of the pieces joined.
// It only tells versions of one file apart, in memory, never leaves the process and needs no secrecy: four
// 64-bit lanes, each taking every fourth 8-byte word, cheap enough to hash a large data file at every load
// and save.
class ContentHash {
public:
    void Add(QByteArrayView bytes);
    QByteArray Result() const;

private:
    static constexpr int kStripe = 32; // a word for each lane
    uint64_t m_lane[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                          0x85EBCA77C2B2AE63ull};
    uint64_t m_length = 0;
    unsigned char m_tail[kStripe] = {};
    int m_tailSize = 0;
};

// What a look at the file found, compared with the stamp of the version last seen.
enum class DiskVersion {
    Same,    // metadata agrees, or the content does
    Changed, // another version: content holds its bytes
    Gone,    // no file there (or not readable, no regular file, over the size cap)
};

// Compares the file at path with seen. When only the metadata moved but the content is alike, seen
// takes the new metadata, so the next look is cheap again. On Changed, found receives the new version's
// stamp (its metadata taken before the read, so a version that lands during the read is seen again).
DiskVersion CompareWithDisk(const QString& path, FileStamp& seen, QByteArray* content = nullptr,
                            FileStamp* found = nullptr);

} // namespace memvela
