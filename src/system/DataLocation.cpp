// The data file's place: command line, beside the program, or the per-user data folder.
#include "system/DataLocation.h"

#include "records/Records.h"
#include "records/SafeWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace memvela {

QString UserDataDir()
{
    // AppDataLocation puts the organisation between the base and the name when one is set; the program
    // sets none, so both platforms end in a folder named after the program alone.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString ChooseDataFile(const QString& commandLineFile, const QString& programDir, const QString& userDir)
{
    if (!commandLineFile.isEmpty())
        return QFileInfo(commandLineFile).absoluteFilePath();
    const QString beside = QDir(programDir).filePath(Records::DataFileName());
    if (!programDir.isEmpty() && QFileInfo::exists(beside))
        return beside;
    // A folder that cannot be made is left to the data file's own reporting: reading finds nothing,
    // the first save says why it failed.
    // Only the user reads the entries.
    if (!QFileInfo::exists(userDir)) {
        QDir().mkpath(QFileInfo(userDir).absolutePath());
        QDir().mkdir(userDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return QDir(userDir).filePath(Records::DataFileName());
}

QString DataFileRefusal(const QString& dataFile)
{
    const QString link = ForeignLinkOnTheWay(dataFile);
    if (link.isEmpty())
        return QString();
    return QStringLiteral("数据文件 %1 经过别的用户放在公共文件夹里的链接 %2，为安全起见不使用它。")
        .arg(QDir::toNativeSeparators(dataFile), QDir::toNativeSeparators(link));
}

QString DataFilePath(const QString& commandLineFile)
{
    return ChooseDataFile(commandLineFile, QCoreApplication::applicationDirPath(), UserDataDir());
}

} // namespace memvela
