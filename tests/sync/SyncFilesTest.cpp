// The file side of following a synced data file: the version check (size, time, inode, content),
// conflict-copy names, putting merged copies away, and the watch that survives a rename over the file.
#include "sync/ConflictCopies.h"
#include "sync/DataFileWatch.h"
#include "sync/FileStamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace memvela {
namespace {

// The watch's events and timers need an application object; these tests have no widgets.
class CoreApplication : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "sync_test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};
const auto* const kApp = testing::AddGlobalTestEnvironment(new CoreApplication);

bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// Written beside, then renamed over: what sync tools and the atomic save do.
bool replaceByRename(const QString& path, const QByteArray& bytes)
{
    const QString temp = path + QStringLiteral(".tmp");
    return write(temp, bytes) && ::rename(QFile::encodeName(temp), QFile::encodeName(path)) == 0;
}

bool setTime(const QString& path, time_t when)
{
    const utimbuf t{when, when};
    return ::utime(QFile::encodeName(path).constData(), &t) == 0;
}

TEST(FileStamp, TellsAnotherVersionFromTheSameOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("数据.txt"));
    ASSERT_TRUE(write(path, "1,a,2000,1,1,1,2000-1-1,2024-1-1\r\n"));
    ASSERT_TRUE(setTime(path, 1700000000));
    FileStamp seen = FileStamp::Of(path, "1,a,2000,1,1,1,2000-1-1,2024-1-1\r\n");

    EXPECT_EQ(CompareWithDisk(path, seen), DiskVersion::Same);

    // Touched, or replaced by a copy of itself: still the same version, and the new metadata is taken.
    ASSERT_TRUE(setTime(path, 1700000100));
    EXPECT_EQ(CompareWithDisk(path, seen), DiskVersion::Same);
    ASSERT_TRUE(replaceByRename(path, "1,a,2000,1,1,1,2000-1-1,2024-1-1\r\n"));
    EXPECT_EQ(CompareWithDisk(path, seen), DiskVersion::Same);
    EXPECT_TRUE(seen.SameMetadata(FileStamp::Stat(path)));

    // Same size, same time, other content, other inode: a sync tool keeps the other side's time.
    const time_t kept = time_t(seen.modifiedNs / 1000000000);
    ASSERT_TRUE(replaceByRename(path, "1,b,2000,1,1,1,2000-1-1,2024-1-1\r\n"));
    ASSERT_TRUE(setTime(path, kept));
    QByteArray content;
    EXPECT_EQ(CompareWithDisk(path, seen, &content), DiskVersion::Changed);
    EXPECT_EQ(content, QByteArray("1,b,2000,1,1,1,2000-1-1,2024-1-1\r\n"));

    // Rewritten in place.
    FileStamp again = FileStamp::Of(path, content);
    ASSERT_TRUE(write(path, "1,c,2000,1,1,1,2000-1-1,2024-1-1\r\n"));
    ASSERT_TRUE(setTime(path, 1700000500));
    EXPECT_EQ(CompareWithDisk(path, again), DiskVersion::Changed);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(CompareWithDisk(path, again), DiskVersion::Gone);
}

TEST(ConflictCopies, RecognisedByTheNamesSyncToolsGive)
{
    struct {
        const char* data;
        const char* name;
        bool copy;
    } cases[] = {
        {"数据.txt", "数据.sync-conflict-20240501-120000-ABCDEF1.txt", true},
        {"数据.txt", "数据 (conflicted copy 2024-05-01 120000).txt", true},
        {"数据.txt", "数据 (Jane's conflicted copy 2024-05-01).txt", true},
        {"数据.txt", "数据 (Jane's Conflicted Copy 2024-05-01).txt", true},
        {"list", "list.sync-conflict-20240501-120000-ABCDEF1", true},
        {"a.b.txt", "a.b.sync-conflict-20240501-120000-ABCDEF1.txt", true},
        {"数据.txt", "数据.txt", false},
        {"数据.txt", "数据.txt.bak", false},
        {"数据.txt", "数据.txt.merged-20240501-120000.bak", false},
        {"数据.txt", "其他.sync-conflict-20240501-120000-ABCDEF1.txt", false},
        {"数据.txt", "数据.sync-conflict-20240501-120000-ABCDEF1.txt.tmp", false},
        {"数据.txt", ".syncthing.数据.txt.tmp", false},
        {"数据.txt", "数据 (copy).txt", false},
        {"数据.txt", "数据x (conflicted copy 2024-05-01).txt", false},
        {"a+b.txt", "aab.sync-conflict-20240501-120000-ABCDEF1.txt", false},
        {"Data.txt", "data (conflicted copy 2024-05-01).TXT", true},
        {"数据.txt", "数据.sync-conflict-20240501-120000-ABCDEF1.TXT", false},
        {"数据.txt", "数据.Sync-Conflict-20240501-120000-ABCDEF1.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsConflictCopyName(QString::fromUtf8(c.data), QString::fromUtf8(c.name)), c.copy) << c.name;
}

TEST(ConflictCopies, FoundBesideTheFileAndPutAwayUnderAFreeName)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("数据.txt"));
    const QString st = dir.filePath(QStringLiteral("数据.sync-conflict-20240501-120000-ABCDEF1.txt"));
    const QString nc = dir.filePath(QStringLiteral("数据 (conflicted copy 2024-05-02 120000).txt"));
    for (const QString& p : {data, st, nc, dir.filePath(QStringLiteral("数据.txt.bak"))})
        ASSERT_TRUE(write(p, p.toUtf8()));
    ASSERT_TRUE(setTime(st, 1700000000));
    ASSERT_TRUE(setTime(nc, 1700000500));
    EXPECT_EQ(FindConflictCopies(data), (QStringList{st, nc}));

    const QDateTime when(QDate(2024, 5, 3), QTime(9, 8, 7));
    const QString first = PutMergedCopyAway(st, data, when);
    const QString second = PutMergedCopyAway(nc, data, when);
    EXPECT_EQ(first, dir.filePath(QStringLiteral("数据.txt.merged-20240503-090807.bak")));
    EXPECT_EQ(second, dir.filePath(QStringLiteral("数据.txt.merged-20240503-090807-2.bak")));
    EXPECT_TRUE(FindConflictCopies(data).isEmpty());
    // Kept whole under the new name.
    QFile kept(second);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), nc.toUtf8());
}

// Waits for the watch's signal, with a bound; the bound only ends a hung run.
bool signalled(QSignalSpy& spy)
{
    return !spy.isEmpty() || spy.wait(5000);
}

TEST(DataFileWatch, SignalsForEachReplacementAndRewriteAndForNewCopiesBeside)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("数据.txt"));
    ASSERT_TRUE(write(data, "first"));
    DataFileWatch watch(data);
    watch.SetPollInterval(3600000); // events only
    QSignalSpy spy(&watch, &DataFileWatch::changed);

    const std::vector<std::pair<const char*, std::function<bool()>>> steps = {
        {"rename over", [&] { return replaceByRename(data, "second"); }},
        {"rename over again: the first rename ended the file's own watch",
         [&] { return replaceByRename(data, "third"); }},
        {"rewrite in place", [&] { return write(data, "fourth, longer"); }},
        {"conflict copy beside",
         [&] {
             return write(dir.filePath(QStringLiteral("数据.sync-conflict-20240501-120000-ABCDEF1.txt")),
                          "x");
         }},
    };
    for (const auto& [what, step] : steps) {
        spy.clear();
        ASSERT_TRUE(step()) << what;
        EXPECT_TRUE(signalled(spy)) << what;
    }
}

TEST(DataFileWatch, FollowsALinkToTheFileItNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("synced")));
    const QString real = dir.filePath(QStringLiteral("synced/数据.txt"));
    const QString link = dir.filePath(QStringLiteral("数据.txt"));
    ASSERT_TRUE(write(real, "first"));
    ASSERT_TRUE(QFile::link(real, link));
    DataFileWatch watch(link);
    EXPECT_EQ(watch.filePath(), real);
    watch.SetPollInterval(3600000);
    QSignalSpy spy(&watch, &DataFileWatch::changed);
    ASSERT_TRUE(replaceByRename(real, "second"));
    EXPECT_TRUE(signalled(spy));
}

} // namespace
} // namespace memvela
