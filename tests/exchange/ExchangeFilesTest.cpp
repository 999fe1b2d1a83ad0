// Reading a file to import (capped in size) and writing an export (the system's words on failure).
#include "exchange/ExchangeFiles.h"
#include "ExchangeFixture.h"
#include "records/SystemErrorText.h"

#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace memvela {
namespace {

using ExchangeFiles = ExchangeFixture;

TEST_F(ExchangeFiles, AnImportFileOverTheCapIsRefusedAndSaysSo)
{
    QString error;
    const QString file = path(QStringLiteral("big.vcf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxImportBytes)); // sparse: no real 16 MiB on the disk
    }
    const auto exact = ReadImportFile(file, &error);
    ASSERT_TRUE(exact.has_value()) << error.toStdString();
    EXPECT_EQ(exact->size(), kMaxImportBytes);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(kMaxImportBytes + 1));
    }
    EXPECT_FALSE(ReadImportFile(file, &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("16 MiB"))) << error.toStdString();

    EXPECT_FALSE(ReadImportFile(path(QStringLiteral("missing.csv")), &error).has_value());
    EXPECT_EQ(error, QStringLiteral("文件或文件夹不存在"));
}

TEST_F(ExchangeFiles, AnExportThatCannotBeWrittenGivesTheSystemsWords)
{
    QString error;
    // The words may come in Chinese; either way they are the system's, not "Unknown error".
    EXPECT_FALSE(WriteExportFile(path(QStringLiteral("no/such/folder/out.csv")), "x", &error));
    EXPECT_EQ(ChineseErrorText(error), ChineseErrorText(qt_error_string(ENOENT)));
    ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("folder.csv"))));
    EXPECT_FALSE(WriteExportFile(path(QStringLiteral("folder.csv")), "x", &error));
#ifndef Q_OS_WIN // for a folder, Qt gives words of its own there
    EXPECT_EQ(ChineseErrorText(error), ChineseErrorText(qt_error_string(EISDIR)));
#endif

#ifndef Q_OS_WIN // file modes
    // A new export is made as the umask allows, as any program's file; one there keeps its mode.
    const QString out = path(QStringLiteral("out.csv"));
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteExportFile(out, "x", &error)) << error.toStdString();
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0600), 0);
    ASSERT_TRUE(WriteExportFile(out, "y", &error));
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

} // namespace
} // namespace memvela
