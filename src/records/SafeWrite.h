// SafeWrite: replaces a file's content whole or not at all. The new content goes to a file beside the
// old one, every write checked, synced and its size confirmed, and only then takes the old one's name.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>

namespace memvela {

// Writes bytes as the content of path (through a symbolic link, to the file it names). True only when
// every byte reached the disk; otherwise the old file is left exactly as it was, error receives the
// system's text and errorCode the system's error number.
// A file of the user's that is there keeps its mode; a new one, or one that another user owns, gets
// newFileMode less the umask: 0600 by default, since what the program writes beside its data file is as
// private as the entries.
bool WriteFileWhole(const QString& path, QByteArrayView bytes, QString* error = nullptr,
                    int* errorCode = nullptr, int newFileMode = 0600);

// The same for content that comes in pieces, so that it never has to exist whole in memory: next sets
// piece to the next part (valid until the next call) and returns false when there is no more.
// beforeRename, when given, is asked with the finished new file's path right before it takes the old
// one's place, while no other writer through here renames into the same folder; false abandons the
// write with ECANCELED and leaves the old file as it is.
// afterRename, when given, is told right after the new file took the name, still in that turn: on Linux
// the two files are exchanged atomically (renameat2 RENAME_EXCHANGE), and swappedOut names the version
// that held the name at that instant, removed once afterRename returns, so that a version another writer
// renamed in after the last look is not lost unseen; swappedOut is empty where the old file went away
// with a plain rename (no old file, a file system that refuses the exchange, Windows).
using BeforeRename = std::function<bool(const QString& finishedPath)>;
using AfterRename = std::function<void(const QString& swappedOut)>;
bool WriteFilePieces(const QString& path, const std::function<bool(QByteArrayView& piece)>& next,
                     QString* error = nullptr, int* errorCode = nullptr, int newFileMode = 0600,
                     const BeforeRename& beforeRename = {}, const AfterRename& afterRename = {});

// The permission bits of the file at path (links followed), or fallback when there is none or another
// user owns it: copies of a file (its backups) are made no more readable than the file itself.
int FileModeOr(const QString& path, int fallback = 0600);

// The first symbolic link on the way to path (the path's own folders, the file, and where the links
// lead) that another user planted in a sticky, world-writable folder such as /tmp; empty when there is
// none. Such a link is not followed: it is the kernel's protected_symlinks rule, applied here because the
// program resolves links itself and the rule may be off.
QString ForeignLinkOnTheWay(const QString& path);

// The name under which a write keeps its finished file for the moment before the rename; a crash in
// that moment can leave it behind.
QString SaveLeftoverPath(const QString& path);
// Removes what a crashed write left beside path. The file at path itself is never touched.
void RemoveSaveLeftover(const QString& path);

} // namespace memvela
