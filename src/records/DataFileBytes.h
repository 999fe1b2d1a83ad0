// DataFileBytes: reading the data file, or a copy of it, whole. Only a regular file is read, and only up
// to a size cap, so that a name that leads to a device, a pipe or a huge file gives a message instead of
// a hang or an exhausted memory.
#pragma once

#include <QByteArray>
#include <QString>

namespace memvela {

// About two million entries of ordinary length.
inline constexpr qint64 kMaxDataFileBytes = qint64(128) << 20;

// The bytes of the regular file at path (links followed). False, with the reason in Chinese, when it
// cannot be read, is no regular file or holds more than kMaxDataFileBytes; bytes is then empty.
bool ReadDataFileBytes(const QString& path, QByteArray& bytes, QString* error = nullptr);

// The reason ReadDataFileBytes gives for a file over the cap.
QString DataFileTooLargeText();

} // namespace memvela
