// OpenWithShell: hands a target (a web address) to the desktop to open with its default handler.
#pragma once

#include <QString>

namespace memvela {

// The outcome is not looked at: a missing browser or a refused address gives no message.
void OpenWithShell(const QString& target);

} // namespace memvela
