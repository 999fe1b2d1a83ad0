// The data file as a hostile user or a hostile file would have it: names that lead to devices, pipes
// and huge files, another user's file in its place, names that drive a terminal, numbers a save rounds,
// and backups of a data file with a name of its own.
#include "mock/MockClock.h"
#include "records/DataFileBytes.h"
#include "records/EntryName.h"
#include "records/GbkText.h"
#include "records/ListText.h"
#include "records/Records.h"
#include "records/RecordsTestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace memvela {
namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class HostileDataFile : public testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString dataPath() const { return path(Records::DataFileName()); }

    QTemporaryDir m_dir;
    MockClock m_clock{D(2024, 3, 1)};
};

#ifndef Q_OS_WIN
// Each kind of name gives a message at once, and nothing is written over what it names.
TEST_F(HostileDataFile, OnlyARegularFileUnderTheCapIsRead)
{
    const QString fifo = path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = path(QStringLiteral("huge.txt"));
    writeBytes(huge, "1,a,2000,1,1,1,2000-1-1,2000-1-1\r\n");
    ASSERT_TRUE(QFile::resize(huge, kMaxDataFileBytes + 1)); // sparse: no disk taken
    const QString toZero = path(QStringLiteral("zero.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), toZero));
    const struct {
        QString file;
        QString why;
    } cases[] = {
        {QStringLiteral("/dev/zero"), QStringLiteral("不是普通文件")},
        {QStringLiteral("/dev/urandom"), QStringLiteral("不是普通文件")},
        {toZero, QStringLiteral("不是普通文件")},
        {fifo, QStringLiteral("不是普通文件")}, // no writer: a plain open would wait forever
        {huge, DataFileTooLargeText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QString error;
        Records read(c.file, m_clock);
        EXPECT_FALSE(read.ReadData(&error));
        EXPECT_EQ(error, c.why);
        Records loaded(c.file, m_clock);
        EXPECT_FALSE(loaded.LoadData(&error));
        EXPECT_EQ(error, c.why);
        // A file refused at the load is never saved over.
        EXPECT_FALSE(loaded.AddEntry(std::make_shared<clsInfoDate>()));
    }
    EXPECT_EQ(QFileInfo(huge).size(), kMaxDataFileBytes + 1);

    // Right at the cap it is still the user's file.
    QByteArray atCap = "1,a,2000,1,1,1,2000-1-1,2000-1-1\r\n";
    atCap += QByteArray(kMaxDataFileBytes - atCap.size(), '#');
    QByteArray bytes;
    writeBytes(dataPath(), atCap);
    atCap = QByteArray();
    EXPECT_TRUE(ReadDataFileBytes(dataPath(), bytes));
    EXPECT_EQ(bytes.size(), kMaxDataFileBytes);
}

// A window that follows its file does not take a version over the cap: it keeps its list.
TEST_F(HostileDataFile, AFollowedFileReplacedByOneOverTheCapIsNotTaken)
{
    writeBytes(dataPath(), "1,a,2000,1,1,1,2000-1-1,2025-1-1\r\n");
    Records records(dataPath(), m_clock);
    ASSERT_TRUE(records.LoadData());
    const QString huge = path(QStringLiteral("huge.txt"));
    writeBytes(huge, "1,b,2000,1,1,1,2000-1-1,2025-1-1\r\n");
    ASSERT_TRUE(QFile::resize(huge, kMaxDataFileBytes + 1));
    ASSERT_TRUE(QFile::remove(dataPath()));
    ASSERT_TRUE(QFile::rename(huge, dataPath()));
    EXPECT_EQ(records.FollowDataFile(), Records::Follow::Same);
    ASSERT_EQ(records.CountdownItems().Count(), 1);
    EXPECT_EQ(records.CountdownItems().ItemAt(0)->Tip, QStringLiteral("a"));
}

// In a folder that others may write, another user can put a file of theirs, readable by all, where the
// data file was. A save writes the user's entries with the user's own last mode, never the stranger's.
TEST_F(HostileDataFile, ASaveNeverTakesAStrangersModeForTheEntries)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0777); // world-writable, no sticky bit
    const QByteArray name = QFile::encodeName(dataPath());
    // An old line that the load rewrites, so that a backup is due too.
    writeBytes(dataPath(), GbkText().Encode(QStringLiteral("1,我的,1990,5,1,1,1990-5-1,2000-5-1\r\n"
                                                           "a line that holds no entry\r\n")));
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    Records records(dataPath(), m_clock);
    ASSERT_TRUE(records.LoadData());

    // The stranger's version takes the name: theirs, 0666.
    const QString planted = path(QStringLiteral("planted"));
    writeBytes(planted, GbkText().Encode(QStringLiteral("1,别人的,1980,1,1,1,1980-1-1,2025-1-1\r\n")));
    const QByteArray plantedName = QFile::encodeName(planted);
    ASSERT_EQ(::chown(plantedName.constData(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(plantedName.constData(), 0666), 0);
    ASSERT_EQ(::rename(plantedName.constData(), name.constData()), 0);

    auto entry = std::make_shared<clsInfoDate>();
    entry->DateType = 1;
    entry->Tip = QStringLiteral("新的");
    entry->tYear = 2000;
    entry->tMonth = 6;
    entry->tDay = 1;
    entry->isGL = 1;
    entry->GLDate = D(2000, 6, 1);
    entry->NextGLDate = D(2000, 6, 1);
    ASSERT_TRUE(records.AddEntry(entry));

    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(readBytes(dataPath()).contains(GbkText().Encode(QStringLiteral("新的"))));
    // Every backup is as private as the user's file (0640), whoever's bytes it keeps.
    const QStringList backups = QDir(m_dir.path()).entryList({QStringLiteral("*.bak")});
    EXPECT_FALSE(backups.isEmpty());
    for (const QString& backup : backups) {
        SCOPED_TRACE(backup.toStdString());
        ASSERT_EQ(::stat(QFile::encodeName(path(backup)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0137, 0u);
    }
    // A stranger's file met first: private.
    Records fresh(dataPath(), m_clock);
    writeBytes(planted, "1,x,1980,1,1,1,1980-1-1,2025-1-1\r\n");
    ASSERT_EQ(::chown(plantedName.constData(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(plantedName.constData(), 0666), 0);
    ASSERT_EQ(::rename(plantedName.constData(), name.constData()), 0);
    ASSERT_TRUE(fresh.LoadData());
    ASSERT_TRUE(fresh.AddEntry(std::make_shared<clsInfoDate>(*entry)));
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif

// A number that a save writes otherwise is a repair: the file as it was goes to the backup first.
TEST_F(HostileDataFile, ANumberASaveRoundsOrRewritesIsKeptInTheBackupFirst)
{
    const struct {
        const char* line;
        const char* saved; // the start of the line the save writes
        bool backup;
    } cases[] = {
        {"1,R,1990.6,5,1e1,1,1990-5-10,2000-5-10", "1,R,1991,5,10,1,", true},
        {"1,R,1990,5,6.4,1,1990-5-6,2000-5-6", "1,R,1990,5,6,1,", true},
        {"1,R, 1990,5,6,1,1990-5-6,2000-5-6", "1,R,1990,5,6,1,", true},
        {"01,R,1990,05,6,1,1990-5-6,2000-5-6", "1,R,1990,5,6,1,", true},
        {"1,R,1990,5,6,+1,1990-5-6,2000-5-6", "1,R,1990,5,6,1,", true},
        {"1,R,1990,5,6,-0,1990-5-6,2000-5-6", "1,R,1990,5,6,0,", true},
        {"1,R,1990,5,6,1,1990-5-6,2000-5-6", "1,R,1990,5,6,1,", false}, // as a save writes it
        {"1,R,-5,5,6,1,1990-5-6,2000-5-6", "1,R,-5,5,6,1,", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QTemporaryDir dir;
        const QString data = dir.filePath(Records::DataFileName());
        const QByteArray original = QByteArray(c.line) + "\r\n";
        writeBytes(data, original);
        Records records(data, m_clock);
        ASSERT_TRUE(records.LoadData()); // the next date moves: the load saves
        EXPECT_TRUE(readBytes(data).startsWith(c.saved)) << readBytes(data).toStdString();
        const QString backup = dir.filePath(Records::BackupFileName());
        EXPECT_EQ(QFile::exists(backup), c.backup);
        if (c.backup) {
            EXPECT_EQ(readBytes(backup), original);
        }
    }
}

// Backups carry the data file's own name: two data files in one folder keep two series.
TEST_F(HostileDataFile, BackupsAreNamedAfterTheirDataFile)
{
    EXPECT_EQ(Records::BackupFileName(), QStringLiteral("数据.txt.bak"));
    EXPECT_EQ(Records::BackupFileName(3), QStringLiteral("数据.txt.3.bak"));
    EXPECT_EQ(Records::BackupFileName(QStringLiteral("c.txt")), QStringLiteral("c.txt.bak"));
    EXPECT_EQ(Records::BackupFileName(QStringLiteral("c.txt"), 9), QStringLiteral("c.txt.9.bak"));
    const struct {
        const char* file;
        QStringList backups; // after two loads, each of another dropped line
    } cases[] = {
        {"数据.txt", {QStringLiteral("数据.txt.1.bak"), QStringLiteral("数据.txt.bak")}},
        {"c.txt", {QStringLiteral("c.txt.1.bak"), QStringLiteral("c.txt.bak")}},
        {"d", {QStringLiteral("d.1.bak"), QStringLiteral("d.bak")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString data = path(QString::fromUtf8(c.file));
        for (const char* dropped : {"no entry here\r\n", "nor here\r\n"}) {
            writeBytes(data, QByteArray("1,a,2000,1,1,1,2000-1-1,2000-1-1\r\n") + dropped);
            Records records(data, m_clock);
            ASSERT_TRUE(records.LoadData());
        }
    }
    QStringList all;
    for (const auto& c : cases)
        all << c.backups;
    all.sort();
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name), all);
}

// One rule for a name, wherever it comes from or goes: nothing that drives a terminal or reorders or
// hides text; a clean name is the same string.
TEST(EntryNameRule, ControlsBidiAndInvisibleMarksLeaveLineBreaksBecomeBlanks)
{
    const struct {
        QString raw;
        QString clean;
    } cases[] = {
        {QStringLiteral("X\x1b]2;PWNED\aY\x1b[2J"), QStringLiteral("X]2;PWNEDY[2J")},
        {QStringLiteral("a\u202Egpj.exe"), QStringLiteral("agpj.exe")},
        {QStringLiteral("\u202A\u202B\u202C\u202Dx"), QStringLiteral("x")},
        {QStringLiteral("\u2066a\u2067b\u2068c\u2069"), QStringLiteral("abc")},
        {QStringLiteral("z\u200Bw\u200Cs\u200Dj\u200El\u200Fr\uFEFF"), QStringLiteral("zwsjlr")},
        {QStringLiteral("a\u2028b\u2029c\td\ne"), QStringLiteral("a b c d e")},
        {QStringLiteral("a\u0085b\u009bc\x7f"), QStringLiteral("abc")},
        {QStringLiteral("小明生日 👨‍👩‍👧"), QStringLiteral("小明生日 👨👩👧")},
        {QStringLiteral("Émile «x» 生日"), QStringLiteral("Émile «x» 生日")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(CleanEntryName(c.raw), c.clean);
    }
    const QString clean = QString::fromUtf8("小明生日");
    EXPECT_EQ(CleanEntryName(clean).constData(), clean.constData());
}

// A name read from the data file leaves clean for the list, and the file keeps its bytes when a save
// rewrites it.
TEST_F(HostileDataFile, ANameFromTheFileLeavesCleanAndStaysAsItWasInTheFile)
{
    const QByteArray line = "1,X\x1b]2;PWNED\aY\x1b[2J\xe2\x80\xae,1990,5,1,1,1990-5-1,2000-5-1\r\n";
    // The bytes as GBK: the bidi mark as GB18030 writes it.
    const QByteArray gbk = GbkText().Encode(QString::fromUtf8(line));
    writeBytes(dataPath(), gbk);
    Records records(dataPath(), m_clock);
    ASSERT_TRUE(records.LoadData()); // saves: the next date moved
    ASSERT_EQ(records.CountdownItems().Count(), 1);
    const clsInfoDate& entry = *records.CountdownItems().ItemAt(0);
    EXPECT_TRUE(EntryText(entry, false).startsWith(QStringLiteral("X]2;PWNEDY[2J ")))
        << EntryText(entry, false).toStdString();
    const QByteArray saved = readBytes(dataPath());
    EXPECT_TRUE(saved.startsWith(gbk.left(gbk.indexOf(",1990"))));
}

} // namespace
} // namespace memvela
