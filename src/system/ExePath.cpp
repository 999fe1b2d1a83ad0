// The running program's path for the autostart setting, with an override for tests.
#include "system/ExePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace memvela {

namespace {
QString& exePathOverride()
{
    static QString path;
    return path;
}
} // namespace

QString BuildExePath()
{
    if (!exePathOverride().isEmpty())
        return exePathOverride();
#ifdef Q_OS_WIN
    // Built piece by piece as the stored value always was: a drive's root folder already ends in a
    // backslash, so such a path carries two, and the comparison still matches what was written.
    const QFileInfo file(QCoreApplication::applicationFilePath());
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QLatin1Char('\\') +
           file.completeBaseName() + QStringLiteral(".exe");
#else
    return QCoreApplication::applicationFilePath();
#endif
}

void SetExePathOverride(const QString& path)
{
    exePathOverride() = path;
}

} // namespace memvela
