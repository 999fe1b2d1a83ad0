// What the options print, written out: the text whole as UTF-8 where no console takes it, and a failed
// write said so with its reason.
#include "system/ParentConsole.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace memvela::test {
namespace {

TEST(ConsoleText, AFileGetsTheTextAsUtf8AndAFullDeviceTheReason)
{
    const QString text = QStringLiteral("用法：memvela [选项]\n𠀀 Ext-B, é\n");
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    std::FILE* stream = std::fopen(file.fileName().toLocal8Bit().constData(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(WriteConsoleText(stream, text));
    std::fclose(stream);
    EXPECT_EQ(file.readAll(), text.toUtf8());

    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    errno = 0;
    EXPECT_FALSE(WriteConsoleText(full, text));
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);
    // No console there either: the help keeps its own width.
    EXPECT_EQ(ConsoleColumns(stdout), 0);
}

} // namespace
} // namespace memvela::test
