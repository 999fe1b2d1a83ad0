/*
 * Builds the autostart value from the program's path, quoting it on Windows only, and reads a
 * stored value back as the program it names, so a stored entry can be checked against the running
 * program's path without regard to letter case.
 */
#include "system/AutoStartValue.h"

namespace memvela {

QString AutoStartValue(const QString& exePath)
{
#ifdef Q_OS_WIN
    return QuotedRunCommand(exePath);
#else
    return exePath;
#endif
}

QString QuotedRunCommand(const QString& exePath)
{
    return QLatin1Char('"') + exePath + QLatin1Char('"');
}

QString RunCommandProgram(const QString& value)
{
    const QString text = value.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        const QString inner = text.mid(1, text.size() - 2);
        // Two quoted parts ("a" "b") are a command with an argument, not one path.
        if (!inner.contains(QLatin1Char('"')))
            return inner;
    }
    // When the quotes do not apply, the original text comes back untrimmed, spaces included.
    return value;
}

bool RunValueStartsProgram(const QString& value, const QString& exePath)
{
    return !exePath.isEmpty() && RunCommandProgram(value).compare(exePath, Qt::CaseInsensitive) == 0;
}

} // namespace memvela
