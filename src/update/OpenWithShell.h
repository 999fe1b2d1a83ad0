// OpenWithShell: hands a target (a web address) to the desktop to open with its default handler.
#pragma once

#include <QString>

namespace memvela {

// False when the desktop could not open it (no browser, a refused address); the caller tells the user.
bool OpenWithShell(const QString& target);

} // namespace memvela
