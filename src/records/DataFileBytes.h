// DataFileBytes: the data file, or a copy of it, read whole through the one size cap (sync/CappedRead),
// with the reason for a refusal in the user's words.
#pragma once

#include "sync/CappedRead.h"

#include <QByteArray>
#include <QString>

namespace memvela {

// The bytes of the regular file at path (links followed). False, with the reason in Chinese, when it
// cannot be read, is no regular file or holds more than kMaxDataFileBytes; bytes is then empty.
bool ReadDataFileBytes(const QString& path, QByteArray& bytes, QString* error = nullptr);

// The reason ReadDataFileBytes gives for a file over the cap.
QString DataFileTooLargeText();

} // namespace memvela
