// OpenWithShell: the shell's "open" on Windows, the desktop services elsewhere.
#include "OpenWithShell.h"

#ifdef Q_OS_WIN
// windows.h must come first.
#include <windows.h>

#include <shellapi.h>
#else
#include <QDesktopServices>
#include <QUrl>
#endif

namespace memvela {

bool OpenWithShell(const QString& target)
{
#ifdef Q_OS_WIN
    // Shown normally: a hidden show command may leave a freshly started browser invisible. Values above
    // 32 mean success.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", target.toLocal8Bit().constData(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
#else
    return QDesktopServices::openUrl(QUrl::fromUserInput(target));
#endif
}

} // namespace memvela
