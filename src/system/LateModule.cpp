// LateModule: the modules found by place, never by the loader's search path, so that a library of the
// same name elsewhere on the system is never taken for ours.
#include "system/LateModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// The sanitizers' runtime refuses libraries loaded with their own symbols first.
#if defined(__SANITIZE_ADDRESS__)
#define MEMVELA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEMVELA_SANITIZED 1
#endif
#endif

namespace memvela {

QStringList LateModulePlaces(const QString& programDir, const QString& fileName)
{
    const QDir dir(programDir);
    return {dir.filePath(fileName),
            QDir::cleanPath(dir.filePath(QStringLiteral(MEMVELA_MODULE_DIR_FROM_PROGRAM) + u'/' + fileName))};
}

void* LoadLateModule(const QString& programDir, const QString& fileName, const char* symbol, QString* error)
{
    QString why;
    for (const QString& place : LateModulePlaces(programDir, fileName)) {
        if (!QFileInfo::exists(place))
            continue;
        // Never unloaded: the module's objects and Qt's references into it live until the program ends.
        QLibrary library(place);
#if defined(Q_OS_LINUX) && !defined(MEMVELA_SANITIZED)
        // Symbols looked up in the module's own libraries first: otherwise each of the thousands that
        // Qt Widgets and Qt Gui take from one another is first looked for, in vain, in the program and
        // every library it started with.
        library.setLoadHints(QLibrary::DeepBindHint);
#endif
        if (QFunctionPointer entry = library.resolve(symbol))
            return reinterpret_cast<void*>(entry);
        why = library.errorString();
        break;
    }
    if (error)
        *error = why.isEmpty() ? QStringLiteral("无法载入 %1：找不到这个文件").arg(fileName)
                               : QStringLiteral("无法载入 %1：%2").arg(fileName, why);
    return nullptr;
}

QString ProgramDir(const char* argv0)
{
#ifdef Q_OS_WIN
    Q_UNUSED(argv0);
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return QFileInfo(QString::fromStdWString(path)).absolutePath();
#else
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!self.isEmpty())
        return QFileInfo(self).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0 ? argv0 : "")).absolutePath();
#endif
}

} // namespace memvela
