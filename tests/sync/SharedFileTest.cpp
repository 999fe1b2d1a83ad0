// The data file shared with other writers (a sync tool, an import, another window): saves merge with
// the version on disk, a window follows new versions, conflict copies are merged and put away, writers
// in several processes lose nothing, and a kill in the middle of a merging save leaves a whole file.
#include "mock/MockClock.h"
#include "records/GbkText.h"
#include "records/Records.h"
#include "sync/ConflictCopies.h"
#include "sync/DeletionLog.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace memvela {
namespace {

Date D(int y, int m, int d)
{
    return *MakeDate(y, m, d);
}

// One line per name: a Gregorian birthday on 1 May whose next date stays put on 2024-3-1.
QByteArray fileOf(const QStringList& names)
{
    QString text;
    for (const QString& n : names)
        text += QStringLiteral("1,%1,2000,5,1,1,2000-5-1,2024-5-1\r\n").arg(n);
    return GbkText().Encode(text);
}

QStringList split(const char* names)
{
    return QString::fromUtf8(names).split(u' ', Qt::SkipEmptyParts);
}

// Written beside and renamed over, as sync tools do.
void replaceFile(const QString& path, const QByteArray& bytes)
{
    const QString temp = path + QStringLiteral(".incoming");
    QFile f(temp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(::rename(QFile::encodeName(temp), QFile::encodeName(path)), 0);
}

void rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The names in the collections, or in the file, sorted: the order is the refresh's business.
QString namesIn(const Records& r)
{
    QStringList out;
    for (const KeyedList<clsInfoDate>* c : {&r.CountdownItems(), &r.CountUpItems()}) {
        for (int i = 0; i < c->Count(); ++i)
            out << c->ItemAt(i)->Tip;
    }
    out.sort();
    return out.join(u' ');
}

QString namesInFile(const QString& path, const Clock& clock)
{
    Records r(path, clock);
    r.LoadData();
    return namesIn(r);
}

std::shared_ptr<clsInfoDate> entry(const QString& name, int16_t day = 1)
{
    return std::make_shared<clsInfoDate>(
        clsInfoDate{name, 1, 2000, 5, day, 1, D(2000, 5, day), D(2024, 5, day), 0});
}

const clsInfoDate* find(const Records& r, const QString& name)
{
    const auto& c = r.CountdownItems();
    for (int i = 0; i < c.Count(); ++i) {
        if (c.ItemAt(i)->Tip == name)
            return c.ItemAt(i).get();
    }
    return nullptr;
}

class SharedFile : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        replaceFile(path(), fileOf(split("甲 乙 丙")));
        ASSERT_TRUE(m_window.LoadData());
        // Versions rewritten in place here are whole at once; the wait for one is a test of its own.
        m_window.SetSettleTime(0);
    }
    // Another writer on the same file that deletes, as a window on another computer does.
    void deleteElsewhere(const char* name)
    {
        Records other(path(), m_clock);
        ASSERT_TRUE(other.LoadData());
        ASSERT_TRUE(other.RemoveEntries({find(other, QString::fromUtf8(name))}));
    }
    QString path() const { return m_dir.filePath(Records::DataFileName()); }

    QTemporaryDir m_dir;
    MockClock m_clock{D(2024, 3, 1)};
    Records m_window{m_dir.filePath(Records::DataFileName()), m_clock};
};

TEST_F(SharedFile, SaveMergesWhatAnotherWriterSavedMeanwhile)
{
    // There: 乙 deleted, 丁 added. Here: 甲 deleted, 戊 added.
    deleteElsewhere("乙");
    rewriteInPlace(path(), fileOf(split("甲 丙 丁")));
    ASSERT_TRUE(m_window.RemoveEntries({find(m_window, QStringLiteral("甲"))}));
    ASSERT_TRUE(m_window.AddEntry(entry(QStringLiteral("戊"))));
    EXPECT_EQ(namesInFile(path(), m_clock), QStringLiteral("丁 丙 戊"));
    EXPECT_EQ(namesIn(m_window), QStringLiteral("丁 丙 戊")) << "the collections hold what was saved";

    // The merged version is now the one seen: saving again changes nothing.
    replaceFile(path(), fileOf(split("丙 丁 戊 己")));
    ASSERT_TRUE(m_window.SaveData());
    EXPECT_EQ(namesInFile(path(), m_clock), QStringLiteral("丁 丙 己 戊"));
}

// A version cut inside a line, at a line end or inside its last field is still being written: a save
// waits for the rest, and when it does not come, saves nothing and leaves the file as it is.
TEST_F(SharedFile, ASaveNeverMergesAVersionThatIsNotWhole)
{
    m_window.SetWholeWait(200);
    const QByteArray lines = fileOf(split("甲 乙 丙 丁"));
    const QByteArray cuts[] = {
        lines + "1,戊,2000,5",                       // inside a line
        lines + "1,戊,2000,5,1,1,2000-5-1,2024-5-1", // at a line end
        lines + "1,戊,2000,5,1,1,2000-5-1,2024-5-1\r",
        lines + "1,戊,2000,5,1,1,2000-5-1,2024-5-",  // inside the last field
    };
    int added = 0;
    for (const QByteArray& half : cuts) {
        rewriteInPlace(path(), half);
        QString error;
        EXPECT_FALSE(m_window.AddEntry(entry(QStringLiteral("己%1").arg(++added)), &error)) << half.right(20).constData();
        EXPECT_FALSE(error.isEmpty());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), half) << "the file is left as it is";
        EXPECT_FALSE(QFile::exists(m_dir.filePath(Records::BackupFileName())));
    }
    // Finished: the next save merges it, and the entries added meanwhile are all there.
    rewriteInPlace(path(), lines + GbkText().Encode(QStringLiteral("1,戊,2000,5,1,1,2000-5-1,2024-5-1\r\n")));
    ASSERT_TRUE(m_window.SaveData());
    EXPECT_EQ(namesInFile(path(), m_clock), QStringLiteral("丁 丙 乙 己1 己2 己3 己4 戊 甲"));
}

// An unreadable line that has stood in the file for a while is the file's own, not a writer's cut: a save
// goes on, merges the rest and keeps that line in the backup, as a load would.
TEST_F(SharedFile, AnUnreadableLineThatStaysDoesNotStopSavesForGood)
{
    m_window.SetWholeWait(200);
    const QByteArray odd = "a line that no writer is still writing\r\n";
    rewriteInPlace(path(), fileOf(split("甲 乙 丙 丁")) + odd);
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    f.close();
    ASSERT_TRUE(m_window.AddEntry(entry(QStringLiteral("戊"))));
    EXPECT_EQ(namesInFile(path(), m_clock), QStringLiteral("丁 丙 乙 戊 甲"));
    QFile backup(m_dir.filePath(Records::BackupFileName()));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_TRUE(backup.readAll().contains(odd));
}

// A writer rewriting the file in place may pause at a line end, where the lines read whole: such a
// version is taken only once it stayed unchanged for the settle time.
TEST_F(SharedFile, AVersionRewrittenInPlaceIsTakenOnlyOnceItSettled)
{
    m_window.SetSettleTime(60000);
    m_window.SetWholeWait(200);
    rewriteInPlace(path(), fileOf(split("甲 乙")));
    EXPECT_EQ(m_window.FollowDataFile(), Records::Follow::HalfWritten);
    EXPECT_FALSE(m_window.AddEntry(entry(QStringLiteral("戊"))));
    m_window.SetSettleTime(0);
    EXPECT_EQ(m_window.FollowDataFile(), Records::Follow::Taken);
    EXPECT_EQ(namesInFile(path(), m_clock), QStringLiteral("丙 乙 戊 甲"));
}

TEST_F(SharedFile, AnEditIsADeleteAndAnAdd)
{
    replaceFile(path(), fileOf(split("甲 乙 丙 丁")));
    ASSERT_TRUE(m_window.ReplaceEntry(find(m_window, QStringLiteral("乙")), entry(QStringLiteral("乙"), 2)));
    Records after(path(), m_clock);
    after.LoadData();
    QStringList lines;
    const auto& c = after.CountdownItems();
    for (int i = 0; i < c.Count(); ++i)
        lines << c.ItemAt(i)->Tip + QString::number(c.ItemAt(i)->tDay);
    lines.sort();
    EXPECT_EQ(lines.join(u' '), QStringLiteral("丁1 丙1 乙2 甲1"));
}

// The look in three steps, its costly middle on another thread, as the window does for a long list.
Records::Follow followOnAnotherThread(Records& r)
{
    const std::shared_ptr<Records::FollowJob> job = r.PrepareFollow();
    if (!job)
        return Records::Follow::Same;
    std::thread([&] { Records::RunFollow(*job); }).join();
    return r.ApplyFollow(*job);
}

class FollowWays : public SharedFile, public testing::WithParamInterface<bool> {
protected:
    Records::Follow follow() { return GetParam() ? followOnAnotherThread(m_window) : m_window.FollowDataFile(); }
};

TEST_P(FollowWays, FollowTakesOtherVersionsAndNotItsOwn)
{
    ASSERT_TRUE(m_window.SaveData());
    EXPECT_EQ(follow(), Records::Follow::Same) << "its own save";
    const auto fileBytes = [&] {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    struct Step {
        const char* what;
        std::function<void()> change;
        Records::Follow expected;
        const char* names;
    } steps[] = {
        {"renamed over", [&] { replaceFile(path(), fileOf(split("甲 乙 丙 丁"))); }, Records::Follow::Taken,
         "丁 丙 乙 甲"},
        {"rewritten in place without two of them, deleted nowhere: kept, and saved again",
         [&] { rewriteInPlace(path(), fileOf(split("甲 丁"))); }, Records::Follow::Taken, "丁 丙 乙 甲"},
        {"the same bytes again", [&] { replaceFile(path(), fileBytes()); }, Records::Follow::Same,
         "丁 丙 乙 甲"},
        {"deleted elsewhere", [&] { deleteElsewhere("乙"); }, Records::Follow::Taken, "丁 丙 甲"},
        {"half written: a line cut short",
         [&] { rewriteInPlace(path(), fileOf(split("甲 丙 丁 戊")) + "1,己,2000,5"); },
         Records::Follow::HalfWritten, "丁 丙 甲"},
        {"then finished", [&] { rewriteInPlace(path(), fileOf(split("甲 丙 丁 戊 己"))); },
         Records::Follow::Taken, "丁 丙 己 戊 甲"},
        {"removed", [&] { QFile::remove(path()); }, Records::Follow::Same, "丁 丙 己 戊 甲"},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(follow(), s.expected) << s.what;
        EXPECT_EQ(namesIn(m_window), QString::fromUtf8(s.names)) << s.what;
        if (QFile::exists(path()) && s.expected != Records::Follow::HalfWritten) {
            EXPECT_EQ(namesInFile(path(), m_clock), QString::fromUtf8(s.names)) << s.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(NowAndOnAnotherThread, FollowWays, testing::Bool());

TEST_F(SharedFile, AFollowJobOvertakenByAChangeHereLooksAgain)
{
    replaceFile(path(), fileOf(split("甲 乙 丙 丁")));
    const std::shared_ptr<Records::FollowJob> job = m_window.PrepareFollow();
    ASSERT_TRUE(job);
    std::thread([&] { Records::RunFollow(*job); }).join();
    // The job merged against the list as it was; an add here came in between, and is saved.
    ASSERT_TRUE(m_window.AddEntry(entry(QStringLiteral("戊"))));
    EXPECT_EQ(m_window.ApplyFollow(*job), Records::Follow::Same) << "the save already merged that version";
    EXPECT_EQ(namesIn(m_window), QStringLiteral("丁 丙 乙 戊 甲"));
    EXPECT_EQ(namesInFile(path(), m_clock), QStringLiteral("丁 丙 乙 戊 甲"));
}

TEST_F(SharedFile, FollowWritesNothingUnlessThisSideHasChangesToAdd)
{
    replaceFile(path(), fileOf(split("甲 乙 丙 丁")));
    struct stat before {};
    ::stat(QFile::encodeName(path()), &before);
    ASSERT_EQ(m_window.FollowDataFile(), Records::Follow::Taken);
    struct stat after {};
    ::stat(QFile::encodeName(path()), &after);
    EXPECT_EQ(before.st_ino, after.st_ino) << "a reread must not rewrite the file";
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(SharedFile, ConflictCopiesAddWhatTheFileLacksAndArePutAway)
{
    const QString syncthing =
        m_dir.filePath(QStringLiteral("数据.sync-conflict-20240501-120000-ABCDEF1.txt"));
    const QString nextcloud = m_dir.filePath(QStringLiteral("数据 (conflicted copy 2024-05-01 120000).txt"));
    replaceFile(syncthing, fileOf(split("甲 乙 丙 丁")));
    replaceFile(nextcloud, fileOf(split("乙 丙 戊 戊")));
    QStringList moved;
    EXPECT_EQ(m_window.MergeConflictCopies(&moved), 3);
    EXPECT_EQ(namesInFile(path(), m_clock), QStringLiteral("丁 丙 乙 戊 戊 甲"));
    EXPECT_EQ(namesIn(m_window), QStringLiteral("丁 丙 乙 戊 戊 甲"));
    EXPECT_TRUE(FindConflictCopies(path()).isEmpty());
    ASSERT_EQ(moved.size(), 2);
    for (const QString& m : moved) {
        EXPECT_TRUE(QFileInfo(m).fileName().startsWith(QStringLiteral("数据.txt.merged-")))
            << m.toStdString();
        EXPECT_TRUE(QFileInfo::exists(m));
    }
    // Nothing left to merge.
    EXPECT_EQ(m_window.MergeConflictCopies(), 0);
}

// Computers, each with its own copy of the synced folder; a sync tool's moves are done by hand: a
// winning version of a file takes its name on another computer, a losing one becomes a conflict copy.
class Computers : public testing::Test {
protected:
    struct Computer {
        QString folder;
        std::unique_ptr<Records> window;
    };
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (int i = 0; i < 3; ++i) {
            const QString folder = m_root.filePath(QString(QChar(u'a' + i)));
            ASSERT_TRUE(QDir().mkpath(folder));
            replaceFile(folder + QStringLiteral("/数据.txt"), fileOf(split("甲 乙 丙")));
            auto window = std::make_unique<Records>(folder + QStringLiteral("/数据.txt"), m_clock);
            ASSERT_TRUE(window->LoadData());
            window->SetSettleTime(0);
            m_computers.push_back({folder, std::move(window)});
        }
    }
    Records& on(int i) { return *m_computers[size_t(i)].window; }
    QString file(int i, const QString& name = QStringLiteral("数据.txt"))
    {
        return m_computers[size_t(i)].folder + QLatin1Char('/') + name;
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The sync tool carries one file from computer `from` to `to`; a version there that differs goes to
    // the copy's name when `clash` is set (the name is after the winner, so two losers share it).
    void carry(int from, int to, const QString& name, bool clash = false)
    {
        const QByteArray bytes = bytesOf(file(from, name));
        if (bytes.isEmpty() && !QFile::exists(file(from, name)))
            return;
        if (clash && QFile::exists(file(to, name)) && bytesOf(file(to, name)) != bytes) {
            const QString copy = file(to, name).replace(QStringLiteral(".txt"), QString()) +
                                 QStringLiteral(".sync-conflict-20261213-101010-WINNER%1.txt").arg(from);
            QFile::remove(copy);
            ASSERT_TRUE(QFile::rename(file(to, name), copy));
        }
        replaceFile(file(to, name), bytes);
    }
    void carryAll(int from, int to, bool clash = false)
    {
        carry(from, to, QStringLiteral(".数据.deleted.txt"), clash);
        carry(from, to, QStringLiteral("数据.txt"), clash);
    }
    // Every window looks, merges copies; the sync tool spreads the last writer's files; until idle.
    void settle(int computers)
    {
        for (int round = 0; round < 6; ++round) {
            for (int i = 0; i < computers; ++i) {
                on(i).FollowDataFile();
                on(i).MergeConflictCopies();
            }
            for (int i = 0; i < computers; ++i) {
                for (int j = 0; j < computers; ++j) {
                    if (i != j)
                        carryAll(i, j, true);
                }
                on((i + 1) % computers).FollowDataFile();
                on((i + 1) % computers).MergeConflictCopies();
            }
        }
    }
    QString everywhere(int computers)
    {
        QStringList seen;
        for (int i = 0; i < computers; ++i) {
            seen << namesIn(on(i)) << namesInFile(file(i), m_clock);
        }
        seen.removeDuplicates();
        return seen.join(u'|');
    }

    QTemporaryDir m_root;
    MockClock m_clock{D(2024, 3, 1)};
    std::vector<Computer> m_computers;
};

TEST_F(Computers, ADeletionOrARenameMadeOfflineIsNotUndoneByAnotherChange)
{
    // A deletes 乙 and renames 丙 while B is offline; B adds 丁. B's list wins the data file on A.
    ASSERT_TRUE(on(0).RemoveEntries({find(on(0), QStringLiteral("乙"))}));
    ASSERT_TRUE(on(0).ReplaceEntry(find(on(0), QStringLiteral("丙")), entry(QStringLiteral("丙二"))));
    ASSERT_TRUE(on(1).AddEntry(entry(QStringLiteral("丁"))));
    carry(0, 1, QStringLiteral(".数据.deleted.txt"));
    carry(1, 0, QStringLiteral("数据.txt"), true);
    settle(2);
    EXPECT_EQ(everywhere(2), QStringLiteral("丁 丙二 甲"));
}

TEST_F(Computers, TheSameEntryAddedOnTwoComputersIsOneEntry)
{
    ASSERT_TRUE(on(0).AddEntry(entry(QStringLiteral("丁"))));
    ASSERT_TRUE(on(1).AddEntry(entry(QStringLiteral("丁"))));
    carryAll(0, 1, true);
    settle(2);
    EXPECT_EQ(everywhere(2), QStringLiteral("丁 丙 乙 甲"));
    // Typed again where it already is: still one.
    ASSERT_TRUE(on(1).AddEntry(entry(QStringLiteral("丁"))));
    EXPECT_EQ(namesInFile(file(1), m_clock), QStringLiteral("丁 丙 乙 甲"));
}

TEST_F(Computers, ThreeComputersAddingAtOnceLoseNothingWhenTheirCopiesShareAName)
{
    // A wins: B's and C's versions both become the one copy name on A, the second replacing the first.
    ASSERT_TRUE(on(0).AddEntry(entry(QStringLiteral("子"))));
    ASSERT_TRUE(on(1).AddEntry(entry(QStringLiteral("丑"))));
    ASSERT_TRUE(on(2).AddEntry(entry(QStringLiteral("寅"))));
    for (int loser : {1, 2}) {
        const QString copy = file(0, QStringLiteral("数据.sync-conflict-20261213-101010-WINNERA.txt"));
        replaceFile(copy, bytesOf(file(loser)));
        carry(0, loser, QStringLiteral("数据.txt"));
    }
    settle(3);
    EXPECT_EQ(everywhere(3), QStringLiteral("丑 丙 乙 子 寅 甲"));
}

// The window looked at its own new version; then the sync tool moved that version to a copy and put
// the other computer's in its place: comparing the copy with the list finds nothing to add, and the
// next look must not take the window's new entries for deletions.
TEST_F(Computers, ACopyOfTheWindowsOwnVersionLosesNothing)
{
    ASSERT_TRUE(on(0).AddEntry(entry(QStringLiteral("丁"))));
    ASSERT_TRUE(on(1).AddEntry(entry(QStringLiteral("戊"))));
    EXPECT_EQ(on(0).FollowDataFile(), Records::Follow::Same);
    ASSERT_TRUE(QFile::rename(file(0), file(0, QStringLiteral("数据.sync-conflict-20261213-101010-B.txt"))));
    carry(1, 0, QStringLiteral("数据.txt"));
    on(0).MergeConflictCopies(); // before the look at the new version, as the race had it
    on(0).FollowDataFile();
    EXPECT_EQ(namesIn(on(0)), QStringLiteral("丁 丙 乙 戊 甲"));
    EXPECT_EQ(namesInFile(file(0), m_clock), QStringLiteral("丁 丙 乙 戊 甲"));
    EXPECT_TRUE(FindConflictCopies(file(0)).isEmpty());
}

// An older Memvela, or the original program, knows no deletion log: what its file lacks stays.
TEST_F(Computers, AFileWrittenByAnOlderProgramStillMerges)
{
    ASSERT_TRUE(on(0).AddEntry(entry(QStringLiteral("丁"))));
    replaceFile(file(0), fileOf(split("甲 乙 戊")));
    EXPECT_EQ(on(0).FollowDataFile(), Records::Follow::Taken);
    EXPECT_EQ(namesInFile(file(0), m_clock), QStringLiteral("丁 丙 乙 戊 甲"));
    QFile f(file(0));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty()) {
            EXPECT_EQ(line.count(','), 7) << "the data file holds eight fields a line and nothing else";
        }
    }
}

TEST(DataFileText, AUtf8FileIsReadAsUtf8AndWrittenBackInGbkWithABackup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Records::DataFileName());
    MockClock clock(D(2024, 3, 1));
    struct {
        const char* what;
        QByteArray bytes;
        const char* names;
        bool rewritten;
    } cases[] = {
        {"UTF-8", QStringLiteral("1,妈妈生日,2000,5,1,1,2000-5-1,2024-5-1\r\n1,联通,2000,5,1,1,2000-5-1,2024-5-1\r\n").toUtf8(),
         "妈妈生日 联通", true},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF" + QStringLiteral("1,爸爸,2000,5,1,1,2000-5-1,2024-5-1\r\n").toUtf8(), "爸爸", true},
        {"GBK that happens to be valid UTF-8 is plausible GBK", GbkText().Encode(QStringLiteral("1,联通,2000,5,1,1,2000-5-1,2024-5-1\r\n")), "联通", false},
        {"GBK", GbkText().Encode(QStringLiteral("1,妈妈生日,2000,5,1,1,2000-5-1,2024-5-1\r\n")), "妈妈生日", false},
    };
    for (const auto& c : cases) {
        QFile::remove(dir.filePath(Records::BackupFileName()));
        replaceFile(path, c.bytes);
        Records r(path, clock);
        ASSERT_TRUE(r.LoadData()) << c.what;
        EXPECT_EQ(namesIn(r), QString::fromUtf8(c.names)) << c.what;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        EXPECT_EQ(now != c.bytes, c.rewritten) << c.what;
        if (c.rewritten) {
            EXPECT_EQ(GbkText().Decode(now).count(QStringLiteral(",2000,5,1,1,")), QString::fromUtf8(c.names).count(u' ') + 1) << c.what;
            QFile backup(dir.filePath(Records::BackupFileName()));
            ASSERT_TRUE(backup.open(QIODevice::ReadOnly)) << c.what;
            EXPECT_EQ(backup.readAll(), c.bytes) << c.what;
        }
    }
}

// Writers in several processes at once, each reading the file, adding its own entries and saving, as
// concurrent imports do; half of them name the file through a symbolic link.
TEST(SharedFileWriters, ConcurrentWritersLoseNothing)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(Records::DataFileName());
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(real, link));
    MockClock clock(D(2024, 3, 1));
    constexpr int kRuns = 20;
    constexpr int kWriters = 4;
    constexpr int kEach = 20;
    for (int run = 0; run < kRuns; ++run) {
        replaceFile(real, fileOf(split("甲")));
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int w = 0; w < kWriters; ++w) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(go[1]);
                char c;
                if (::read(go[0], &c, 1) < 0)
                    ::_exit(2);
                Records r(w % 2 ? link : real, clock);
                if (!r.LoadData())
                    ::_exit(3);
                std::vector<std::shared_ptr<clsInfoDate>> rows;
                for (int i = 0; i < kEach; ++i)
                    rows.push_back(entry(QStringLiteral("w%1-%2").arg(w).arg(i)));
                ::_exit(r.AddEntries(rows) ? 0 : 4);
            }
            children.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]); // all start at once
        for (pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "run " << run << " status " << status;
        }
        Records after(real, clock);
        ASSERT_TRUE(after.LoadData());
        ASSERT_EQ(after.CountdownItems().Count(), 1 + kWriters * kEach) << "run " << run;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
    }
}

// Another writer renames its versions in as fast as it can (a sync tool, without the folder's turn)
// while the window saves one add after another: a version renamed in between a save's look and its
// rename is swapped out by the rename and merged, so no entry of either writer is lost.
TEST(SharedFileWriters, VersionsRenamedInDuringSavesAreNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Records::DataFileName());
    MockClock clock(D(2024, 3, 1));
    replaceFile(path, fileOf(split("甲")));
    Records window(path, clock);
    ASSERT_TRUE(window.LoadData());
    window.SetSettleTime(0);

    std::atomic<bool> done{false};
    std::atomic<int> renamed{0};
    std::thread other([&] {
        GbkText text;
        const QString temp = dir.filePath(QStringLiteral(".incoming"));
        // About 50 versions a second, bounded, so that the list stays small.
        for (int k = 0; !done && k < 1000; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            QByteArray bytes = in.readAll();
            in.close();
            bytes += text.Encode(QStringLiteral("1,那边%1,2000,5,1,1,2000-5-1,2024-5-1\r\n").arg(k));
            QFile out(temp);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                continue;
            out.close();
            if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0)
                ++renamed;
        }
    });
    constexpr int kAdds = 150;
    for (int i = 0; i < kAdds; ++i) {
        QString error;
        EXPECT_TRUE(window.AddEntry(entry(QStringLiteral("这边%1").arg(i)), &error)) << error.toStdString();
    }
    done = true;
    other.join();
    // The writer's last version, taken in and saved with the window's own.
    window.FollowDataFile();
    ASSERT_TRUE(window.SaveData());

    const QString names = namesInFile(path, clock);
    for (int i = 0; i < kAdds; ++i)
        EXPECT_TRUE(names.contains(QStringLiteral("这边%1 ").arg(i)) || names.endsWith(QStringLiteral("这边%1").arg(i))) << i;
    QStringList missing;
    for (int k = 0; k < renamed; ++k) {
        const QString n = QStringLiteral("那边%1").arg(k);
        if (!names.split(u' ').contains(n))
            missing << n;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString() << " of " << renamed.load();
}

TEST(SharedFileWriters, KillInTheMiddleOfAMergingSaveLeavesTheOldOrTheNewFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Records::DataFileName());
    MockClock clock(D(2024, 3, 1));
    QStringList many;
    for (int i = 0; i < 50000; ++i)
        many << QStringLiteral("名字%1").arg(i);
    replaceFile(path, fileOf(many));
    Records window(path, clock);
    ASSERT_TRUE(window.LoadData());
    // Another writer adds one meanwhile: every add below merges before its rename.
    const QByteArray old = fileOf(many + QStringList{QStringLiteral("那里加的")});

    // The window as it was before the add, again for each child.
    const auto saveInChild = [&] {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(window.AddEntry(entry(QStringLiteral("这里加的"))) ? 0 : 1);
        return pid;
    };
    replaceFile(path, old);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(saveInChild(), &status, 0);
    const auto oneSave = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QByteArray merged = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_EQ(merged.count('\n'), old.count('\n') + 1);

    std::mt19937 random(20240301);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count());
    for (int trial = 0; trial < 20; ++trial) {
        replaceFile(path, old);
        const pid_t pid = saveInChild();
        ::usleep(useconds_t(moment(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        ASSERT_TRUE(now == old || now == merged) << "trial " << trial << ": " << now.size() << " bytes";
    }
}

} // namespace
} // namespace memvela
