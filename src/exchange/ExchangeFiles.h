// ExchangeFiles: reading a file to import and writing an export, with the system's words when either
// fails. An import file is read whole, so its size is capped.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace memvela {

// Larger than any address book or table of entries a person keeps.
inline constexpr qint64 kMaxImportBytes = 16 * 1024 * 1024;

// The file's bytes; nothing, with the reason in error, when it cannot be read or is over the cap.
std::optional<QByteArray> ReadImportFile(const QString& path, QString* error);

// Replaces the file whole or leaves it as it was; a new file is made as the user's umask allows.
bool WriteExportFile(const QString& path, const QByteArray& bytes, QString* error);

// "已导出 N 项到 <file>": what an export says when it is done, in the window and on the command line.
QString DescribeExport(int entries, const QString& file);

} // namespace memvela
