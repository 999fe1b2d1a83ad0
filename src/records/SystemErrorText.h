// SystemErrorText: the system's error texts as the program's Chinese messages show them. The common
// causes a user can act on are said in Chinese; any other keeps the system's own words.
#pragma once

#include <QString>

namespace memvela {

// The text for an error number of the C library (errno, ENOSPC, EISDIR ...), on Windows too.
QString SystemErrorText(int errnoCode);

// A text that holds the system's wording of a common error, as QFile::errorString() gives it (from
// errno here, from a Win32 error code on Windows), with that wording in Chinese; other texts come back
// as they are.
QString ChineseErrorText(const QString& systemText);

} // namespace memvela
