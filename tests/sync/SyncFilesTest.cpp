// The file side of following a synced data file: the version check (size, time, inode, content),
// conflict-copy names, putting merged copies away, and the watch that survives a rename over the file.
#include "sync/ConflictCopies.h"
#include "sync/DataFileWatch.h"
#include "sync/DeletionLog.h"
#include "sync/FileStamp.h"
#include "sync/SyncState.h"
#include "records/SafeWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace memvela {
namespace {

// The watch's events and timers need an application object; these tests have no widgets. The state
// folder (this computer's name, merged copies) is a private one for the run.
class CoreApplication : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "sync_test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
        m_state = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state->path()));
    }
    void TearDown() override
    {
        m_app.reset();
        m_state.reset();
    }

private:
    std::unique_ptr<QCoreApplication> m_app;
    std::unique_ptr<QTemporaryDir> m_state;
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

TEST(FileStamp, ContentHashFedInPiecesIsTheHashOfTheWholeAndTellsNearContentsApart)
{
    // Pieces of every length around the 8-byte words, cut anywhere: as a save hashes what it writes.
    const QByteArray content = "3,\xD6\xD0\xC7\xEF\xBD\xDA,2000,8,15,0,2000-9-12,2027-9-15\r\n1,a";
    const QByteArray whole = FileStamp::Hash(content);
    for (qsizetype i = 0; i <= content.size(); ++i) {
        for (qsizetype j = i; j <= content.size(); ++j) {
            ContentHash h;
            h.Add(QByteArrayView(content).first(i));
            h.Add(QByteArrayView(content).sliced(i, j - i));
            h.Add(QByteArrayView(content).sliced(j));
            ASSERT_EQ(h.Result(), whole) << i << " " << j;
        }
    }
    // One byte changed anywhere, two bytes swapped, a trailing zero byte: another version each.
    QSet<QByteArray> seen{whole, FileStamp::Hash({}), FileStamp::Hash(QByteArray(1, '\0'))};
    EXPECT_EQ(seen.size(), 3);
    for (qsizetype i = 0; i < content.size(); ++i) {
        QByteArray changed = content;
        changed[i] = char(changed[i] ^ 1);
        seen.insert(FileStamp::Hash(changed));
        if (i + 1 < content.size() && content[i] != content[i + 1]) {
            QByteArray swapped = content;
            std::swap(swapped[i], swapped[i + 1]);
            seen.insert(FileStamp::Hash(swapped));
        }
    }
    seen.insert(FileStamp::Hash(content + '\0'));
    int swaps = 0;
    for (qsizetype i = 0; i + 1 < content.size(); ++i)
        swaps += content[i] != content[i + 1];
    EXPECT_EQ(seen.size(), 3 + content.size() + swaps + 1);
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
        {"数据.txt", "数据.sync-conflict-20240501-120000-ABCDEF1.txt\n", false},
        {"数据.txt", "数据 (conflicted copy\n2024-05-01).txt", false},
        // The deletion log beside the data file is no copy of it, but has copies of its own.
        {"数据.txt", ".数据.deleted.txt", false},
        {".数据.deleted.txt", ".数据.deleted.sync-conflict-20240501-120000-ABCDEF1.txt", true},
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

    // Out of the synced folder, into this user's state folder, where a sync tool never carries them.
    const QDateTime when = QDateTime::currentDateTime();
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString first = PutMergedCopyAway(st, data, when);
    const QString second = PutMergedCopyAway(nc, data, when);
    const QString away = MergedCopiesFolder(data);
    ASSERT_FALSE(away.isEmpty());
    EXPECT_TRUE(away.startsWith(SyncStateFolder()));
    EXPECT_EQ(first, away + QStringLiteral("/数据.txt.merged-%1.bak").arg(stamp));
    EXPECT_EQ(second, away + QStringLiteral("/数据.txt.merged-%1-2.bak").arg(stamp));
    EXPECT_TRUE(FindConflictCopies(data).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "the data file and its backup";
    // Kept whole under the new name.
    QFile kept(second);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), nc.toUtf8());

    // Old ones go: the last few stay, none older than a month.
    for (int i = 0; i < kKeepMergedCopies + 5; ++i) {
        const QString c = dir.filePath(QStringLiteral("数据.sync-conflict-20240501-1200%1-A.txt").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(write(c, "x"));
        ASSERT_FALSE(PutMergedCopyAway(c, data, when.addSecs(i)).isEmpty());
    }
    EXPECT_EQ(QDir(away).entryList(QDir::Files).size(), kKeepMergedCopies);
    const QString old = dir.filePath(QStringLiteral("数据.sync-conflict-20240501-120000-B.txt"));
    ASSERT_TRUE(write(old, "x"));
    PutMergedCopyAway(old, data, when.addDays(-kKeepMergedDays - 1));
    EXPECT_EQ(QDir(away).entryList(QDir::Files).size(), kKeepMergedCopies);
    EXPECT_FALSE(QFile::exists(old));
}

// Whatever else carries a copy's name is passed over unread: links (to a device, a FIFO, the user's
// private list), FIFOs, another user's file, a second name of a file, one beyond the size cap.
TEST(ConflictCopies, OnlyTheUsersOwnRegularFilesOfSensibleSizeAreRead)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("数据.txt"));
    ASSERT_TRUE(write(data, "data"));
    const QString privateList = dir.filePath(QStringLiteral("private.txt"));
    ASSERT_TRUE(write(privateList, "private entries"));
    const auto copy = [&](int n) {
        return dir.filePath(QStringLiteral("数据.sync-conflict-20240501-1200%1-EVIL.txt").arg(n, 2, 10, QLatin1Char('0')));
    };
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    struct {
        const char* what;
        std::function<bool(const QString&)> make;
        bool read;
    } cases[] = {
        {"a copy of one's own", [](const QString& p) { return write(p, "1,甲\r\n"); }, true},
        {"a link to /dev/zero", [](const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); }, false},
        {"a link to a FIFO", [&](const QString& p) { return QFile::link(QFile::decodeName(fifo), p); }, false},
        {"a FIFO", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, false},
        {"a link to the private list", [&](const QString& p) { return QFile::link(privateList, p); }, false},
        {"a second name of the private list",
         [&](const QString& p) { return ::link(QFile::encodeName(privateList), QFile::encodeName(p)) == 0; },
         false},
        {"beyond the size cap", [](const QString& p) { return write(p, QByteArray(101, 'x')); }, false},
    };
    int n = 0;
    for (const auto& c : cases)
        ASSERT_TRUE(c.make(copy(n++))) << c.what;
    // Another user's file, where this user may give it away.
    const QString foreign = copy(n++);
    ASSERT_TRUE(write(foreign, "foreign"));
    const bool canGive = ::chown(QFile::encodeName(foreign).constData(), 54321, 54321) == 0;

    bool more = true;
    const std::vector<ConflictCopy> read = ReadConflictCopies(data, 100, 100, &more);
    EXPECT_FALSE(more);
    QStringList paths;
    for (const ConflictCopy& c : read)
        paths << c.path;
    n = 0;
    for (const auto& c : cases)
        EXPECT_EQ(paths.contains(copy(n++)), c.read) << c.what;
    if (canGive) {
        EXPECT_FALSE(paths.contains(foreign)) << "another user's file";
    }

    // A limit per look; the rest wait for the next.
    const std::vector<ConflictCopy> one = ReadConflictCopies(data, 1, 100, &more);
    EXPECT_EQ(one.size(), 1u);
    EXPECT_TRUE(more);
}

TEST(ConflictCopies, AFolderOfManyOtherFilesIsListedOnceAndNotSortedWhole)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("数据.txt"));
    ASSERT_TRUE(write(data, "data"));
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(write(dir.filePath(QStringLiteral("other-%1.jpg").arg(i)), QByteArray()));
    const QString c = dir.filePath(QStringLiteral("数据.sync-conflict-20240501-120000-ABCDEF1.txt"));
    ASSERT_TRUE(write(c, "copy"));
    EXPECT_EQ(FindConflictCopies(data), QStringList{c});
}

TEST(DeletionLog, LaterEventOfEachKeyWinsInAnyOrderAndReadsBackAsWritten)
{
    DeletionLog a;
    a.NoteDeleted(QStringLiteral("1,2000,5,1,1,甲"), 1000, QStringLiteral("A"));
    a.NoteDeleted(QStringLiteral("1,2000,5,1,1,乙\t名"), 1000, QStringLiteral("A"));
    DeletionLog b;
    b.NoteDeleted(QStringLiteral("1,2000,5,1,1,甲"), 900, QStringLiteral("B"));
    b.Note(QStringLiteral("1,2000,5,1,1,乙\t名"), {2000, QStringLiteral("B"), false}); // added again later
    b.NoteDeleted(QStringLiteral("1,2000,5,1,1,丙"), 1500, QStringLiteral("B"));

    DeletionLog ab = a, ba = b;
    ab.Merge(b);
    ba.Merge(a);
    EXPECT_TRUE(ab == ba) << "merging is order-free";
    EXPECT_EQ(ab.Serialize(0), ba.Serialize(0)) << "the same events are the same bytes";
    EXPECT_TRUE(ab.IsDeleted(QStringLiteral("1,2000,5,1,1,甲")));
    EXPECT_FALSE(ab.IsDeleted(QStringLiteral("1,2000,5,1,1,乙\t名")));
    EXPECT_TRUE(ab.IsDeleted(QStringLiteral("1,2000,5,1,1,丙")));
    EXPECT_FALSE(ab.IsDeleted(QStringLiteral("1,2000,5,1,1,丁")));

    EXPECT_TRUE(DeletionLog::Parse(ab.Serialize(0)) == ab);
    // Old events are pruned; lines that do not read are skipped; a foreign file is an empty log.
    EXPECT_EQ(DeletionLog::Parse(ab.Serialize(1200)).Count(), 2);
    const DeletionLog mixed = DeletionLog::Parse(ab.Serialize(0) + "garbage\nx\ty\tz\tk\n");
    EXPECT_TRUE(mixed == ab);
    EXPECT_TRUE(DeletionLog::Parse("1,甲,2000,5,1,1,2000-5-1,2024-5-1\r\n").IsEmpty());
    // An add is recorded only against a deletion the log holds.
    DeletionLog c;
    c.NoteAdded(QStringLiteral("k"), 5, QStringLiteral("C"));
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(DeletionLog::PathFor(QStringLiteral("/x/数据.txt")), QStringLiteral("/x/.数据.deleted.txt"));
}

// The rename of a save exchanges the files: a version that another writer renamed in after the
// caller's last look is handed to the caller instead of vanishing.
TEST(SafeWrite, AVersionRenamedInAfterTheLookIsSwappedOutNotLost)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("数据.txt"));
    ASSERT_TRUE(write(data, "old"));
    QByteArray swappedOut;
    bool told = false;
    const bool saved = WriteFilePieces(
        data,
        [given = false](QByteArrayView& piece) mutable {
            piece = "mine";
            return !std::exchange(given, true);
        },
        nullptr, nullptr, 0600,
        [&](const QString&) { return replaceByRename(data, "theirs"); }, // lands right after the look
        [&](const QString& out) {
            told = true;
            QFile f(out);
            if (!out.isEmpty() && f.open(QIODevice::ReadOnly))
                swappedOut = f.readAll();
        });
    ASSERT_TRUE(saved);
    ASSERT_TRUE(told);
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "mine");
    EXPECT_EQ(swappedOut, "theirs");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "nothing left beside";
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

TEST(DataFileWatch, EventsForOtherFilesDoNotPostponeTheLook)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("数据.txt"));
    ASSERT_TRUE(write(data, "first"));
    DataFileWatch watch(data);
    watch.SetPollInterval(3600000);
    QSignalSpy spy(&watch, &DataFileWatch::changed);
    // Another file beside it changes more often than the settle time, for longer than the bound below.
    QTimer busy;
    int n = 0;
    QObject::connect(&busy, &QTimer::timeout, [&] { write(dir.filePath(QStringLiteral("busy.log")), QByteArray::number(++n)); });
    busy.start(40);
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    spy.clear();
    ASSERT_TRUE(replaceByRename(data, "second"));
    EXPECT_TRUE(signalled(spy)) << "a look came while the other file kept changing";
    busy.stop();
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
