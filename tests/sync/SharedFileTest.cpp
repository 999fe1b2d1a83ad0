// The data file shared with other writers (a sync tool, an import, another window): saves merge with
// the version on disk, a window follows new versions, conflict copies are merged and put away, writers
// in several processes lose nothing, and a kill in the middle of a merging save leaves a whole file.
#include "mock/MockClock.h"
#include "records/GbkText.h"
#include "records/Records.h"
#include "sync/ConflictCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    }
    QString path() const { return m_dir.filePath(Records::DataFileName()); }

    QTemporaryDir m_dir;
    MockClock m_clock{D(2024, 3, 1)};
    Records m_window{m_dir.filePath(Records::DataFileName()), m_clock};
};

TEST_F(SharedFile, SaveMergesWhatAnotherWriterSavedMeanwhile)
{
    // There: 乙 deleted, 丁 added, rewritten in place. Here: 甲 deleted, 戊 added.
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

TEST_F(SharedFile, ASaveOverAHalfWrittenVersionMergesItAndBacksItUp)
{
    // Only a look waits for a better version: a save takes the one there, keeping its bytes first.
    const QByteArray half = fileOf(split("甲 乙 丙 丁")) + "1,戊,2000,5";
    rewriteInPlace(path(), half);
    ASSERT_TRUE(m_window.AddEntry(entry(QStringLiteral("己"))));
    EXPECT_EQ(namesInFile(path(), m_clock), QStringLiteral("丁 丙 乙 己 甲"));
    QFile backup(m_dir.filePath(Records::BackupFileName()));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), half);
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

    struct Step {
        const char* what;
        std::function<void()> change;
        Records::Follow expected;
        const char* names;
    } steps[] = {
        {"renamed over", [&] { replaceFile(path(), fileOf(split("甲 乙 丙 丁"))); }, Records::Follow::Taken,
         "丁 丙 乙 甲"},
        {"rewritten in place", [&] { rewriteInPlace(path(), fileOf(split("甲 丁"))); },
         Records::Follow::Taken, "丁 甲"},
        {"the same bytes again", [&] { replaceFile(path(), fileOf(split("甲 丁"))); }, Records::Follow::Same,
         "丁 甲"},
        {"half written: a line cut short",
         [&] { rewriteInPlace(path(), fileOf(split("甲 丁 戊")) + "1,己,2000,5"); },
         Records::Follow::HalfWritten, "丁 甲"},
        {"then finished", [&] { rewriteInPlace(path(), fileOf(split("甲 丁 戊 己"))); },
         Records::Follow::Taken, "丁 己 戊 甲"},
        {"removed", [&] { QFile::remove(path()); }, Records::Follow::Same, "丁 己 戊 甲"},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(follow(), s.expected) << s.what;
        EXPECT_EQ(namesIn(m_window), QString::fromUtf8(s.names)) << s.what;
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
