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
    // The wide form: an address or path outside the system code page would reach the shell garbled.
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open",
                                                                reinterpret_cast<LPCWSTR>(target.utf16()),
                                                                nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
#else
    return QDesktopServices::openUrl(QUrl::fromUserInput(target));
#endif
}

} // namespace memvela
