// ConflictCopies: the copies that synchronisation tools leave beside a file that two computers changed
// at once, and where a merged copy is put away.
//   数据.sync-conflict-20240501-120000-ABCDEF1.txt     (Syncthing)
//   数据 (conflicted copy 2024-05-01 120000).txt        (Nextcloud)
//   数据 (Someone's conflicted copy 2024-05-01).txt     (Dropbox)
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace memvela {

// Whether fileName (no folder) is a conflict copy of the file named dataFileName.
bool IsConflictCopyName(const QString& dataFileName, const QString& fileName);

// The conflict copies beside the data file, oldest first.
QStringList FindConflictCopies(const QString& dataFilePath);

// A free name beside the data file for a merged copy: "数据.txt.merged-20240501-120000.bak", with
// "-2", "-3" ... before ".bak" when that is taken.
QString MergedCopyPath(const QString& dataFilePath, const QDateTime& when);

// Renames the copy to MergedCopyPath; it is never deleted. The new path, or empty on failure.
QString PutMergedCopyAway(const QString& copyPath, const QString& dataFilePath, const QDateTime& when);

} // namespace memvela
