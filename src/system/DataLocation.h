// Where the entries are kept. In order: the file named on the command line; 数据.txt beside the program
// when it is already there (portable use, and files of earlier versions stay where they are); otherwise
// 数据.txt in the per-user data folder, made when missing. Backups go beside whichever file is used.
#pragma once

#include <QString>

namespace memvela {

// The per-user data folder: QStandardPaths' AppDataLocation with no organisation, so
// $XDG_DATA_HOME/Memvela (~/.local/share/Memvela) here and %APPDATA%\Memvela on Windows.
// Needs the application name set.
QString UserDataDir();

// The data file for this start; `commandLineFile` may be empty or relative (to the working folder).
// Needs a QCoreApplication for the program's own folder.
QString DataFilePath(const QString& commandLineFile);

// The choice itself, over given folders; makes `userDir` when it is the one chosen.
QString ChooseDataFile(const QString& commandLineFile, const QString& programDir, const QString& userDir);

// Why the data file must not be used, or empty: a link that another user planted in a shared folder
// (such as /tmp) would hand that user the entries, or our writes into a file of their choosing.
QString DataFileRefusal(const QString& dataFile);

} // namespace memvela
