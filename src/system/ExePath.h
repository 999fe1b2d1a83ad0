// The full path of the running program file, as the autostart setting stores it.
#pragma once

#include <QString>

namespace memvela {

// On Windows: folder, "\", file name without extension, ".exe"; elsewhere the executable's absolute path.
QString BuildExePath();

// Replaces the path that BuildExePath gives (tests); an empty text restores the real one.
void SetExePathOverride(const QString& path);

} // namespace memvela
