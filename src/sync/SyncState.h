// SyncState: what this computer keeps for a shared data file outside the synced folder, in the user's
// own state folder ($XDG_STATE_HOME, else ~/.local/state; on Windows the local application data), so
// that a sync tool never carries it to another computer:
//     <state>/Memvela/computer              this computer's name in the deletion log (random, made once)
//     <state>/Memvela/merged/<folder key>/  conflict copies already merged, the last few of them
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace memvela {

// The private folder for Memvela's state, made 0700 on first use; empty when it cannot be made.
QString SyncStateFolder();

// This computer's name in the deletion log: made once, kept in the state folder.
QString ThisComputer();

// Where merged conflict copies of this data file go: one folder per data file, named after a hash of
// its absolute path.
QString MergedCopiesFolder(const QString& dataFilePath);

// Keeps the newest kKeepMergedCopies copies in folder, none older than kKeepMergedDays.
constexpr int kKeepMergedCopies = 10;
constexpr int kKeepMergedDays = 30;
void PruneMergedCopies(const QString& folder, const QDateTime& now);

} // namespace memvela
