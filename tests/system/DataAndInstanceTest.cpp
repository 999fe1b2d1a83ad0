// Where the data file is taken from, and the one-instance lock with its local socket.
#include "system/DataLocation.h"
#include "system/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace memvela {
namespace {

class DataLocation : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString programDir() const { return tmp.filePath(QStringLiteral("bin")); }
    QString userDir() const { return tmp.filePath(QStringLiteral("home/.local/share/Memvela")); }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(programDir())); }
    void touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(DataLocation, PerUserFolderIsMadeWhenNothingElseIsThere)
{
    const QString chosen = ChooseDataFile(QString(), programDir(), userDir());
    EXPECT_EQ(chosen, userDir() + QStringLiteral("/数据.txt"));
    EXPECT_TRUE(QFileInfo(userDir()).isDir());
    EXPECT_FALSE(QFileInfo::exists(chosen)); // the program seeds it, not the choice
    // Nothing is left beside the program.
    EXPECT_TRUE(QDir(programDir()).isEmpty());
}

TEST_F(DataLocation, AFileBesideTheProgramIsKeptWhereItIs)
{
    touch(programDir() + QStringLiteral("/数据.txt"));
    EXPECT_EQ(ChooseDataFile(QString(), programDir(), userDir()), programDir() + QStringLiteral("/数据.txt"));
    EXPECT_FALSE(QFileInfo::exists(userDir()));
}

TEST_F(DataLocation, TheCommandLineWinsAndIsMadeAbsolute)
{
    touch(programDir() + QStringLiteral("/数据.txt"));
    const QString given = tmp.filePath(QStringLiteral("elsewhere/mine.txt"));
    EXPECT_EQ(ChooseDataFile(given, programDir(), userDir()), given);
    const QString relative = ChooseDataFile(QStringLiteral("sub/../rel.txt"), programDir(), userDir());
    EXPECT_EQ(relative, QDir::current().filePath(QStringLiteral("rel.txt")));
    EXPECT_FALSE(QFileInfo::exists(userDir()));
}

TEST_F(DataLocation, UserFolderFollowsXdgDataHome)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString savedName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Memvela")); // as the program names itself
    qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("data")).toUtf8());
    const QString dir = UserDataDir();
    qputenv("XDG_DATA_HOME", saved);
    QCoreApplication::setApplicationName(savedName);
    EXPECT_EQ(dir, tmp.filePath(QStringLiteral("data/Memvela")));
}

class Instance : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString lockPath() const { return tmp.filePath(QStringLiteral("Memvela-1.lock")); }
};

TEST_F(Instance, ASecondHolderIsRefusedAndItsCallBringsTheFirstForward)
{
    SingleInstance first(lockPath());
    ASSERT_TRUE(first.Acquire());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    SingleInstance second(lockPath());
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.AskRunningToShow());
    EXPECT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown.count(), 1);

    // Another data file's lock is another instance.
    SingleInstance other(tmp.filePath(QStringLiteral("Memvela-2.lock")));
    EXPECT_TRUE(other.Acquire());
}

TEST_F(Instance, ASocketLeftByACrashIsTakenOver)
{
    // A plain file where the socket belongs: what a crashed holder leaves behind.
    QFile stale(SingleInstance::ServerName(lockPath()));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance holder(lockPath());
    ASSERT_TRUE(holder.Acquire());
    QSignalSpy shown(&holder, &SingleInstance::showRequested);
    EXPECT_TRUE(SingleInstance(lockPath()).AskRunningToShow());
    EXPECT_TRUE(shown.wait(5000));
}

TEST_F(Instance, NobodyToAskAndNoiseOnTheSocket)
{
    EXPECT_FALSE(SingleInstance(lockPath()).AskRunningToShow(200));

    SingleInstance holder(lockPath());
    ASSERT_TRUE(holder.Acquire());
    QSignalSpy shown(&holder, &SingleInstance::showRequested);
    QLocalSocket noise;
    noise.connectToServer(SingleInstance::ServerName(lockPath()));
    ASSERT_TRUE(noise.waitForConnected(2000));
    noise.write("rm -rf\n");
    noise.waitForBytesWritten(2000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.wait(300));
}

TEST_F(Instance, LockNamesFollowTheFileNotTheWayItIsWritten)
{
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("a"))));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("a")), tmp.filePath(QStringLiteral("link"))));
    const QString direct = SingleInstance::DefaultLockPath(tmp.filePath(QStringLiteral("a/数据.txt")));
    EXPECT_EQ(SingleInstance::DefaultLockPath(tmp.filePath(QStringLiteral("a/../a/数据.txt"))), direct);
    EXPECT_EQ(SingleInstance::DefaultLockPath(tmp.filePath(QStringLiteral("link/数据.txt"))), direct);
    EXPECT_NE(SingleInstance::DefaultLockPath(tmp.filePath(QStringLiteral("a/other.txt"))), direct);
    EXPECT_TRUE(direct.endsWith(QStringLiteral(".lock")));
    EXPECT_EQ(SingleInstance::ServerName(direct).chopped(7), direct.chopped(5));
}

} // namespace
} // namespace memvela
