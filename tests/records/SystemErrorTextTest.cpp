// The system's error texts in the program's Chinese messages.
#include "records/SystemErrorText.h"
#include "records/Records.h"
#include "records/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace memvela {
namespace {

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
        {EDQUOT, "磁盘空间不足"},
        {EROFS, "磁盘是只读的"},
        {EFBIG, "文件太大"},
        {EISDIR, "这是一个文件夹，不是文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString chinese = QString::fromUtf8(c.chinese);
        EXPECT_EQ(SystemErrorText(c.code), chinese);
        // As Qt's file classes word it, alone or inside a longer text.
        EXPECT_EQ(ChineseErrorText(qt_error_string(c.code)), chinese);
        EXPECT_EQ(ChineseErrorText(QStringLiteral("x: ") + qt_error_string(c.code)),
                  QStringLiteral("x: ") + chinese);
    }
    EXPECT_EQ(SystemErrorText(EIO), qt_error_string(EIO));
    EXPECT_EQ(ChineseErrorText(qt_error_string(EIO)), qt_error_string(EIO));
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
    if (::geteuid() != 0) { // root reads anything
        const QString locked = dir.filePath(QStringLiteral("locked.txt"));
        ASSERT_TRUE(WriteFileWhole(locked, "1,a,2000,1,1,1,2000-1-1,2000-1-1\r\n"));
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        SystemClock clock;
        Records records(locked, clock);
        EXPECT_FALSE(records.LoadData(&error));
        EXPECT_EQ(error, QStringLiteral("没有访问权限"));
    }
}

} // namespace
} // namespace memvela
