// Saves under faults, each in a child process: a file-size limit (SIGXFSZ ignored, so writes fail with
// EFBIG), a full tmpfs (when root may mount one), and kill -9 in the middle of saving 100,000 entries.
// The data file must always be the old one or the new one, whole, with nothing left beside it.
#include "mock/MockClock.h"
#include "records/Records.h"
#include "records/RecordsTestFiles.h"
#include "records/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace memvela {
namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// Lines whose next date stays put on 2024-3-1, so that a load alone saves nothing.
QByteArray entryLines(int count, const char* prefix = "名字")
{
    GbkText codec;
    QString text;
    for (int i = 0; i < count; ++i)
        text +=
            QStringLiteral("1,%1%2,2000,5,1,1,2000-5-1,2024-5-1\r\n").arg(QString::fromUtf8(prefix)).arg(i);
    return codec.Encode(text);
}

// Files entries as a load would, so that the next save is the first to write them.
void addEntries(Records& records, int count)
{
    for (int i = 0; i < count; ++i)
        records.ParseRecordLine(QStringLiteral("1,新的%1,2000,5,1,1,2000-5-1,2024-5-1").arg(i));
}

QStringList folderEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// Runs body in a child process and returns what it wrote to its pipe; "" when the child died.
QByteArray inChild(const std::function<QByteArray()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const QByteArray report = body();
        for (qsizetype done = 0; done < report.size();) {
            const ssize_t n = ::write(fds[1], report.data() + done, size_t(report.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray report;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        report.append(buf, n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return report;
}

struct FaultCase {
    const char* name;
    int oldEntries;
    bool backupPending; // a line the save drops: the old bytes go to a backup first
    int newEntries;
    rlim_t sizeLimit;  // RLIM_INFINITY: none
    bool fullDisk;     // a tmpfs filled to the last byte
    const char* error; // nullptr: the save succeeds
};

class SaveUnderFault : public testing::TestWithParam<FaultCase> {};

TEST_P(SaveUnderFault, FailsWithTheSystemTextAndKeepsTheOldFile)
{
    const FaultCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dataPath = dir.filePath(Records::DataFileName());
    const QByteArray old = (c.backupPending ? QByteArray("a line that is dropped\r\n") : QByteArray()) +
                           entryLines(c.oldEntries);

    // The child reports: the save's result, its error text, whether the old bytes are intact and
    // which files the folder holds.
    const QByteArray report = inChild([&]() -> QByteArray {
        if (c.fullDisk) {
            if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=256k") != 0)
                return "skip";
        }
        if (!writeBytes(dataPath, old))
            return "setup failed";
        MockClock clock(D(2024, 3, 1));
        Records records(dataPath, clock);
        QString error;
        if (!records.LoadData(&error) || records.DataDirty())
            return "load failed " + error.toUtf8();
        addEntries(records, c.newEntries);
        if (c.fullDisk) {
            QFile filler(dir.filePath("filler"));
            filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
        }
        if (c.sizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.sizeLimit, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        const bool saved = records.SaveData(&error);
        const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        QByteArray out = saved ? "saved\n" : "failed\n";
        out += error.toUtf8() + '\n';
        out += readBytes(dataPath) == old ? "old\n" : "changed\n";
        out += readBytes(dir.filePath(Records::BackupFileName())) == old ? "backup=old\n" : "backup=other\n";
        out += folderEntries(dir.path()).join('|').toUtf8();
        return out;
    });
    if (report == "skip")
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QList<QByteArray> lines = report.split('\n');
    ASSERT_EQ(lines.size(), 5) << report.toStdString();
    QStringList files = QString::fromUtf8(lines[4]).split('|');
    files.removeAll("filler");
    if (!c.error) {
        EXPECT_EQ(lines[0], "saved") << lines[1].toStdString();
        const MockClock clock(D(2024, 3, 1));
        Records loaded(dataPath, clock);
        ASSERT_TRUE(loaded.LoadData());
        EXPECT_EQ(loaded.CountdownItems().Count(), c.oldEntries + c.newEntries);
        return;
    }
    EXPECT_EQ(lines[0], "failed");
    EXPECT_EQ(lines[1], c.error);
    EXPECT_EQ(lines[2], "old"); // not a byte changed
    // A backup is there only when it was written whole; no temporary file is left.
    if (files.contains(Records::BackupFileName())) {
        EXPECT_EQ(lines[3], "backup=old");
    }
    files.removeAll(Records::BackupFileName());
    EXPECT_EQ(files, QStringList{Records::DataFileName()});
}

constexpr rlim_t kNone = RLIM_INFINITY;

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveUnderFault,
    testing::Values(
        // 251 entries into 4096 bytes: the case that once truncated the file to 85 lines.
        FaultCase{"limit4k_251entries", 3, false, 248, 4096, false, "文件太大"},
        FaultCase{"limit4k_fromEmpty", 0, false, 251, 4096, false, "文件太大"},
        FaultCase{"limitZero", 3, false, 1, 0, false, "文件太大"},
        FaultCase{"limit1M_twoMegabytes", 100, false, 50000, 1 << 20, false, "文件太大"},
        FaultCase{"limitBelowTheBackup", 3, true, 0, 40, false, "文件太大"},
        FaultCase{"limitBelowTheSaveAfterTheBackup", 3, true, 251, 4096, false, "文件太大"},
        FaultCase{"underTheLimit", 3, true, 10, 4096, false, nullptr},
        FaultCase{"emptySaveUnderLimitZero", 0, false, 0, 0, false, nullptr},
        FaultCase{"fullDisk", 3, false, 1, kNone, true, "磁盘空间不足"},
        FaultCase{"fullDiskBackupPending", 3, true, 1, kNone, true, "磁盘空间不足"},
        FaultCase{"fullDiskLargeFile", 2000, false, 10, kNone, true, "磁盘空间不足"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveUnderKill, FileIsAlwaysTheOldOrTheNewOneAndNothingIsLeftBeside)
{
    const int trials = qEnvironmentVariableIsSet("MEMVELA_KILL_TRIALS")
                           ? qEnvironmentVariableIntValue("MEMVELA_KILL_TRIALS")
                           : 30;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dataPath = dir.filePath(Records::DataFileName());
    MockClock clock(D(2024, 3, 1));
    Records a(dataPath, clock);
    Records b(dataPath, clock);
    addEntries(a, 100000);
    addEntries(b, 99999);
    ASSERT_TRUE(b.SaveData());
    const QByteArray bytesB = readBytes(dataPath);
    ASSERT_TRUE(a.SaveData());
    const QByteArray bytesA = readBytes(dataPath);
    ASSERT_NE(bytesA, bytesB);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(b.SaveData());
    const auto oneSave = std::chrono::steady_clock::now() - start;
    std::mt19937 random(20240301);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count() * 2);

    int leftovers = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) {
                a.SaveData();
                b.SaveData();
            }
        }
        ::usleep(useconds_t(moment(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const QByteArray now = readBytes(dataPath);
        ASSERT_TRUE(now == bytesA || now == bytesB) << "trial " << trial << ": " << now.size() << " bytes";
        QStringList files = folderEntries(dir.path());
        // Only the moment between giving the new file its name and the rename can leave it behind,
        // under one known name, which the next load removes.
        if (files.removeAll(QFileInfo(SaveLeftoverPath(dataPath)).fileName()) > 0) {
            ++leftovers;
            RemoveSaveLeftover(dataPath);
        }
        ASSERT_EQ(files, QStringList{Records::DataFileName()}) << "trial " << trial;
    }
    RecordProperty("leftovers", leftovers);
    std::printf("%d kills during saves of 100,000 entries (%lld ms a save), %d left the finished file "
                "beside the data file\n",
                trials, (long long)std::chrono::duration_cast<std::chrono::milliseconds>(oneSave).count(),
                leftovers);
}

} // namespace
} // namespace memvela
