// SystemErrorText: one table from error numbers to Chinese, used wherever a system text enters a message.
#include "records/SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace memvela {

namespace {

struct Known {
    std::initializer_list<int> codes;
    const char* chinese;
};

// The C library's error numbers (errno), on every platform: what the program's own code hands over.
const Known kByErrno[] = {
    {{ENOENT}, "文件或文件夹不存在"},
    {{EACCES, EPERM}, "没有访问权限"},
#ifdef EDQUOT
    {{ENOSPC, EDQUOT}, "磁盘空间不足"},
#else
    {{ENOSPC}, "磁盘空间不足"},
#endif
    {{EROFS}, "磁盘是只读的"},
    {{EFBIG}, "文件太大"},
    {{EISDIR}, "这是一个文件夹，不是文件"},
};

// Qt's file classes word the platform's own numbers: errno here, Win32 codes on Windows, where the same
// number means something else (21 is EISDIR, and ERROR_NOT_READY).
#ifdef Q_OS_WIN
const Known kQtWords[] = {
    {{ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}, "文件或文件夹不存在"},
    {{ERROR_ACCESS_DENIED}, "没有访问权限"},
    {{ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL}, "磁盘空间不足"},
    {{ERROR_WRITE_PROTECT}, "磁盘是只读的"},
    {{ERROR_FILE_TOO_LARGE}, "文件太大"},
    {{ERROR_DIRECTORY}, "这是一个文件夹，不是文件"},
};
#else
const auto& kQtWords = kByErrno;
#endif

} // namespace

QString SystemErrorText(int code)
{
    for (const Known& known : kByErrno) {
        for (const int c : known.codes) {
            if (c == code)
                return QString::fromUtf8(known.chinese);
        }
    }
    // Qt's own wording takes a Win32 code on Windows: the C library words an errno everywhere.
    return QString::fromLocal8Bit(std::strerror(code));
}

QString ChineseErrorText(const QString& systemText)
{
    QString text = systemText;
    for (const Known& known : kQtWords) {
        for (const int c : known.codes) {
            const QString system = qt_error_string(c);
            if (!system.isEmpty() && text.contains(system))
                text.replace(system, QString::fromUtf8(known.chinese));
        }
    }
    return text;
}

} // namespace memvela
