// The system's error texts in the program's Chinese messages.
#include "records/SystemErrorText.h"
#include "records/Records.h"
#include "records/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace memvela {
namespace {

// The program's own code hands over the C library's numbers (errno) on every platform; Qt's file
// classes word the platform's own: errno here, Win32 codes on Windows, where 21 is not EISDIR but
// ERROR_NOT_READY.
TEST(SystemErrorText, CommonCausesInChineseOthersAsTheSystemSaysThem)
{
    const struct {
        int code;
        const char* chinese;
    } cases[] = {
        {ENOENT, "文件或文件夹不存在"},
        {EACCES, "没有访问权限"},
        {EPERM, "没有访问权限"},
        {ENOSPC, "磁盘空间不足"},
#ifdef EDQUOT
        {EDQUOT, "磁盘空间不足"},
#endif
        {EROFS, "磁盘是只读的"},
        {EFBIG, "文件太大"},
        {EISDIR, "这是一个文件夹，不是文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SystemErrorText(c.code), QString::fromUtf8(c.chinese));
    }
    // Any other in the C library's words, never a Win32 text for the same number.
    EXPECT_EQ(SystemErrorText(EIO), QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_EQ(SystemErrorText(EBUSY), QString::fromLocal8Bit(std::strerror(EBUSY)));

    const struct {
        int code;
        const char* chinese;
    } qtCodes[] = {
#ifdef Q_OS_WIN
        {ERROR_FILE_NOT_FOUND, "文件或文件夹不存在"},
        {ERROR_PATH_NOT_FOUND, "文件或文件夹不存在"},
        {ERROR_ACCESS_DENIED, "没有访问权限"},
        {ERROR_DISK_FULL, "磁盘空间不足"},
        {ERROR_WRITE_PROTECT, "磁盘是只读的"},
        {ERROR_DIRECTORY, "这是一个文件夹，不是文件"},
#else
        {ENOENT, "文件或文件夹不存在"},
        {EACCES, "没有访问权限"},
        {ENOSPC, "磁盘空间不足"},
        {EDQUOT, "磁盘空间不足"},
        {EROFS, "磁盘是只读的"},
        {EFBIG, "文件太大"},
        {EISDIR, "这是一个文件夹，不是文件"},
#endif
    };
    for (const auto& c : qtCodes) {
        SCOPED_TRACE(c.code);
        const QString chinese = QString::fromUtf8(c.chinese);
        // As Qt's file classes word it, alone or inside a longer text.
        EXPECT_EQ(ChineseErrorText(qt_error_string(c.code)), chinese);
        EXPECT_EQ(ChineseErrorText(QStringLiteral("x: ") + qt_error_string(c.code)),
                  QStringLiteral("x: ") + chinese);
    }
    // What a failed open says, on either platform.
    QTemporaryDir dir;
    QFile missing(dir.filePath(QStringLiteral("missing.txt")));
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_EQ(ChineseErrorText(missing.errorString()), QStringLiteral("文件或文件夹不存在"));
    EXPECT_EQ(ChineseErrorText(QString()), QString());
}

// What the records module reports when the file system refuses.
TEST(SystemErrorText, RecordsReportFileErrorsInChinese)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // A folder where the file should be, and a file inside a missing folder.
    EXPECT_FALSE(WriteFileWhole(dir.path(), "x", &error));
    EXPECT_EQ(error, QStringLiteral("这是一个文件夹，不是文件"));
    EXPECT_FALSE(WriteFileWhole(dir.filePath(QStringLiteral("gone/数据.txt")), "x", &error));
    EXPECT_EQ(error, QStringLiteral("文件或文件夹不存在"));
#ifndef Q_OS_WIN
    if (::geteuid() != 0) { // root reads anything
        const QString locked = dir.filePath(QStringLiteral("locked.txt"));
        ASSERT_TRUE(WriteFileWhole(locked, "1,a,2000,1,1,1,2000-1-1,2000-1-1\r\n"));
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        SystemClock clock;
        Records records(locked, clock);
        EXPECT_FALSE(records.LoadData(&error));
        EXPECT_EQ(error, QStringLiteral("没有访问权限"));
    }
#endif
    // A folder where the data file should be.
    SystemClock today;
    Records folder(dir.path(), today);
    EXPECT_FALSE(folder.ReadData(&error));
    EXPECT_EQ(error, QStringLiteral("这是一个文件夹，不是文件"));
}

} // namespace
} // namespace memvela
