// The autostart store: ReadRegString, WriteRegString and DeleteRegValue over the current user's Run key.
// On Windows they use the registry; elsewhere the Run key maps onto an XDG autostart desktop entry.
#pragma once

#include <QString>
#include <cstdint>

namespace memvela {

// A predefined root key handle, as the registry numbers them.
using RegRoot = std::uintptr_t;
inline constexpr RegRoot kHKeyCurrentUser = 0x80000001;

inline const QString kRunSubKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString kAutoStartValueName = QStringLiteral("Memvela");
// What ReadRegString gives when there is no usable value; it never gives an empty text.
inline const QString kNoRegValue = QStringLiteral("(空值)");

// Every failure is silent: a read yields kNoRegValue, a failed write or delete leaves things as they were.
QString ReadRegString(RegRoot root, const QString& subKey, const QString& name);
void WriteRegString(RegRoot root, const QString& subKey, const QString& name, const QString& text);
void DeleteRegValue(RegRoot root, const QString& subKey, const QString& name);

} // namespace memvela
