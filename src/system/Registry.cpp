// The autostart store. Windows: the registry, through its wide-character functions. Elsewhere: the Run
// key's values become desktop entries in the XDG autostart folder, one file per value name.
#include "system/Registry.h"

#ifdef Q_OS_WIN
#include <algorithm>
#include <vector>
#include <windows.h>
#else
#include "system/XdgAutostart.h"
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <optional>
#endif

namespace memvela {

#ifdef Q_OS_WIN

namespace {
HKEY toKey(RegRoot root)
{
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root));
}

LPCWSTR wide(const QString& text)
{
    return reinterpret_cast<LPCWSTR>(text.utf16());
}
} // namespace

// The wide functions keep every character of the path; the ANSI ones would replace those outside the
// system code page, and the stored path would then start nothing.
QString ReadRegString(RegRoot root, const QString& subKey, const QString& name)
{
    QString result;
    HKEY key = nullptr;
    if (RegOpenKeyExW(toKey(root), wide(subKey), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(key, wide(name), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            type == REG_SZ && size > 0) {
            // One spare NUL: a stored text need not carry its own terminator.
            std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
            DWORD got = size;
            if (RegQueryValueExW(key, wide(name), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                                 &got) == ERROR_SUCCESS &&
                type == REG_SZ) {
                const size_t limit = std::min<size_t>(got / sizeof(wchar_t), buffer.size() - 1);
                size_t length = 0;
                while (length < limit && buffer[length] != L'\0')
                    ++length;
                result = QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length));
            }
        }
        RegCloseKey(key);
    }
    return result.isEmpty() ? kNoRegValue : result;
}

void WriteRegString(RegRoot root, const QString& subKey, const QString& name, const QString& text)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(toKey(root), wide(subKey), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    RegSetValueExW(key, wide(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.utf16()), bytes);
    RegCloseKey(key);
}

void DeleteRegValue(RegRoot root, const QString& subKey, const QString& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(toKey(root), wide(subKey), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, wide(name));
    RegCloseKey(key);
}

#else

namespace {
// Only the current user's Run key has a meaning here; any other key holds nothing and takes nothing.
std::optional<QString> entryPath(RegRoot root, const QString& subKey, const QString& name)
{
    if (root != kHKeyCurrentUser || subKey.compare(kRunSubKey, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    return AutostartDir() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}
} // namespace

QString ReadRegString(RegRoot root, const QString& subKey, const QString& name)
{
    const std::optional<QString> path = entryPath(root, subKey, name);
    if (!path)
        return kNoRegValue;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return kNoRegValue;
    const QString program = ProgramFromAutostartEntry(file.readAll());
    return program.isEmpty() ? kNoRegValue : program;
}

void WriteRegString(RegRoot root, const QString& subKey, const QString& name, const QString& text)
{
    const std::optional<QString> path = entryPath(root, subKey, name);
    if (!path || !QDir().mkpath(AutostartDir()))
        return;
    // The desktop reads the folder at logon: it must never see half an entry.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(AutostartEntryText(name, text));
    file.commit();
}

void DeleteRegValue(RegRoot root, const QString& subKey, const QString& name)
{
    if (const std::optional<QString> path = entryPath(root, subKey, name))
        QFile::remove(*path);
}

#endif

} // namespace memvela
