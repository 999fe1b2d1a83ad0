// SystemErrorText: the system's error texts as the program's Chinese messages show them. The common
// causes a user can act on are said in Chinese; any other keeps the system's own words.
#pragma once

#include <QString>

namespace memvela {

// The text for a system error number (errno; a Windows error code on Windows).
QString SystemErrorText(int code);

// A text that holds the system's wording of a common error, as QFile::errorString() gives it, with that
// wording in Chinese; other texts come back as they are.
QString ChineseErrorText(const QString& systemText);

} // namespace memvela
