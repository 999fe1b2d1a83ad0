#include "system/ParentConsole.h"

#ifdef Q_OS_WIN
#include <cstdio>
#include <cstdlib>
#include <windows.h>
#endif

namespace memvela {

#ifdef Q_OS_WIN

namespace {
UINT g_previousCodePage = 0;

void restoreCodePage()
{
    // The console goes on serving the prompt after we end.
    SetConsoleOutputCP(g_previousCodePage);
}

bool redirected(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}
} // namespace

void AttachParentConsole()
{
    const bool outReady = redirected(STD_OUTPUT_HANDLE);
    const bool errReady = redirected(STD_ERROR_HANDLE);
    if (outReady && errReady)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!outReady && std::freopen("CONOUT$", "w", stdout))
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!errReady && std::freopen("CONOUT$", "w", stderr))
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    // Every text is printed as UTF-8; the console's own code page would show the Chinese ones garbled.
    g_previousCodePage = GetConsoleOutputCP();
    if (g_previousCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(restoreCodePage);
}

#else

void AttachParentConsole() {}

#endif

} // namespace memvela
