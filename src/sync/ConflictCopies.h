// ConflictCopies: the copies that synchronisation tools leave beside a file that two computers changed
// at once, and where a merged copy is put away.
//   数据.sync-conflict-20240501-120000-ABCDEF1.txt     (Syncthing)
//   数据 (conflicted copy 2024-05-01 120000).txt        (Nextcloud)
//   数据 (Someone's conflicted copy 2024-05-01).txt     (Dropbox)
#pragma once

#include "sync/CappedRead.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace memvela {

// Whether fileName (no folder) is a conflict copy of the file named dataFileName. A name with a control
// character (a line break) is none.
bool IsConflictCopyName(const QString& dataFileName, const QString& fileName);

// The names beside the data file that are conflict copies of it, oldest first. Names are filtered
// before anything else is asked of the system, so a folder of many other files costs one listing.
QStringList FindConflictCopies(const QString& dataFilePath);

// The largest copy that is read: a copy is another version of the data file, under the same cap.
inline constexpr qint64 kMaxConflictCopyBytes = kMaxDataFileBytes;

struct ConflictCopy {
    QString path;
    QByteArray bytes;
};
// The copies that may be read, oldest first, at most limit of them (more set when others wait): regular
// files, not links (nor devices or FIFOs), owned by this user or by the data file's owner, of at most
// maxBytes. Whatever else carries a copy's name is passed over, unread.
std::vector<ConflictCopy> ReadConflictCopies(const QString& dataFilePath, int limit,
                                             qint64 maxBytes = kMaxConflictCopyBytes, bool* more = nullptr);

// A free name for a merged copy: "数据.txt.merged-20240501-120000.bak", with "-2", "-3" ... before
// ".bak" when that is taken, in folder (by default beside the data file).
QString MergedCopyPath(const QString& dataFilePath, const QDateTime& when, const QString& folder = {});

// Moves the merged copy out of the synced folder into this user's state folder (SyncState), where the
// last few are kept; it is never deleted at once. The new path, or empty on failure.
QString PutMergedCopyAway(const QString& copyPath, const QString& dataFilePath, const QDateTime& when);

} // namespace memvela
