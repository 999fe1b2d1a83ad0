// CappedRead: reading a data file, or a copy of it, whole, only when it is a regular file of at most
// kMaxDataFileBytes. A name that leads to a device, a pipe or a huge file gives a refusal instead of a
// hang or an exhausted memory. Below records, so that every reader of the file shares one cap.
#pragma once

#include <QByteArray>
#include <QString>

namespace memvela {

// About two million entries of ordinary length.
inline constexpr qint64 kMaxDataFileBytes = qint64(128) << 20;

enum class CappedRead {
    Read,       // bytes holds the whole file
    Failed,     // it could not be opened or read: errorCode has errno (qtError Qt's words on Windows)
    IsFolder,   // a folder
    NotRegular, // a device, a pipe, a socket
    TooLarge,   // more than kMaxDataFileBytes
};

// The bytes of the file at path (links followed); bytes is empty unless Read.
CappedRead ReadCapped(const QString& path, QByteArray& bytes, int* errorCode = nullptr,
                      QString* qtError = nullptr);

} // namespace memvela
