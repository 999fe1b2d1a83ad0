// Where the data file is taken from, and the one-instance lock with its local socket.
#include "records/SafeWrite.h"
#include "system/DataLocation.h"
#include "system/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

// Declared at global scope beside QString so gtest's printer finds it and failure messages show
// QString values as quoted text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace memvela {
namespace {

// The program folder is made in SetUp but the per-user folder is not, so the tests can tell
// whether a choice created it.
class DataLocation : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString programDir() const { return tmp.filePath(QStringLiteral("bin")); }
    QString userDir() const { return tmp.filePath(QStringLiteral("home/.local/share/Memvela")); }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(programDir())); }
    // A fatal assertion in this helper returns only from the helper, not from the calling test.
    void touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

// With no path given and no file beside the program, the per-user folder is chosen and created,
// and the file name inside it is fixed.
TEST_F(DataLocation, PerUserFolderIsMadeWhenNothingElseIsThere)
{
    const QString chosen = ChooseDataFile(QString(), programDir(), userDir());
    EXPECT_EQ(chosen, userDir() + QStringLiteral("/数据.txt"));
    EXPECT_TRUE(QFileInfo(userDir()).isDir());
    // Only its owner may look at the entries.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(userDir()).constData(), &st), 0);
    // Masking with 07777 removes the file-type bits but keeps setuid, setgid and sticky, so the
    // folder must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_FALSE(QFileInfo::exists(chosen)); // the program seeds it, not the choice
    // Nothing is left beside the program.
    EXPECT_TRUE(QDir(programDir()).isEmpty());
}

TEST_F(DataLocation, AFileBesideTheProgramIsKeptWhereItIs)
{
    touch(programDir() + QStringLiteral("/数据.txt"));
    // An existing file beside the program wins, and the per-user folder is then never created.
    EXPECT_EQ(ChooseDataFile(QString(), programDir(), userDir()), programDir() + QStringLiteral("/数据.txt"));
    EXPECT_FALSE(QFileInfo::exists(userDir()));
}

TEST_F(DataLocation, TheCommandLineWinsAndIsMadeAbsolute)
{
    touch(programDir() + QStringLiteral("/数据.txt"));
    const QString given = tmp.filePath(QStringLiteral("elsewhere/mine.txt"));
    EXPECT_EQ(ChooseDataFile(given, programDir(), userDir()), given);
    // A relative path is resolved against the current directory and cleaned: "sub/../rel.txt"
    // becomes <cwd>/rel.txt.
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
    // The folder is XDG_DATA_HOME plus the application name; both are restored before the check,
    // so a failure leaves neither changed.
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
    // The lock is held for the whole test, so the second instance below runs into it.
    SingleInstance first(lockPath());
    ASSERT_TRUE(first.Acquire());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    SingleInstance second(lockPath());
    EXPECT_FALSE(second.Acquire());
    // The refused instance can still reach the holder's local socket and ask it to show itself.
    EXPECT_TRUE(second.AskRunningToShow());
    // Waiting runs the event loop, which lets the holder in this same thread accept the call and
    // emit once.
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
    // Acquire must replace the leftover file with a listening socket; the call afterwards proves
    // it does.
    ASSERT_TRUE(holder.Acquire());
    QSignalSpy shown(&holder, &SingleInstance::showRequested);
    EXPECT_TRUE(SingleInstance(lockPath()).AskRunningToShow());
    EXPECT_TRUE(shown.wait(5000));
}

TEST_F(Instance, NobodyToAskAndNoiseOnTheSocket)
{
    // With no holder, asking fails within the given wait instead of hanging.
    EXPECT_FALSE(SingleInstance(lockPath()).AskRunningToShow(200));

    SingleInstance holder(lockPath());
    ASSERT_TRUE(holder.Acquire());
    QSignalSpy shown(&holder, &SingleInstance::showRequested);
    QLocalSocket noise;
    noise.connectToServer(SingleInstance::ServerName(lockPath()));
    ASSERT_TRUE(noise.waitForConnected(2000));
    // Bytes that are not the expected request must not count as a request to show.
    noise.write("rm -rf\n");
    noise.waitForBytesWritten(2000);
    // Running events once lets the holder read the noise before the negative wait starts.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.wait(300));
}

TEST_F(Instance, LockNamesFollowTheFileNotTheWayItIsWritten)
{
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("a"))));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("a")), tmp.filePath(QStringLiteral("link"))));
    // Lock names come from the resolved file, so "..", a link to its folder and a link to the file
    // itself all give the same name, and another file name gives a different one.
    const QString direct = SingleInstance::DefaultLockPath(tmp.filePath(QStringLiteral("a/数据.txt")));
    EXPECT_EQ(SingleInstance::DefaultLockPath(tmp.filePath(QStringLiteral("a/../a/数据.txt"))), direct);
    EXPECT_EQ(SingleInstance::DefaultLockPath(tmp.filePath(QStringLiteral("link/数据.txt"))), direct);
    EXPECT_NE(SingleInstance::DefaultLockPath(tmp.filePath(QStringLiteral("a/other.txt"))), direct);
    // A link to the file itself, once the file is there.
    QFile file(tmp.filePath(QStringLiteral("a/数据.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("a/数据.txt")),
                            tmp.filePath(QStringLiteral("file-link.txt"))));
    EXPECT_EQ(SingleInstance::DefaultLockPath(tmp.filePath(QStringLiteral("file-link.txt"))), direct);
    EXPECT_TRUE(direct.endsWith(QStringLiteral(".lock")));
    // The server name is the lock path with its five-character ".lock" swapped for a
    // seven-character ending, so both names stay side by side.
    EXPECT_EQ(SingleInstance::ServerName(direct).chopped(7), direct.chopped(5));
}

// The private folder for locks: another user can neither plant a name in it nor read what is there.
class PrivateFolder : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // TearDown restores these three variables; isNull tells an unset variable from an empty one,
    // so one that was unset is unset again.
    QByteArray savedRuntime, savedCache, savedHome;
    void SetUp() override
    {
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        savedCache = qgetenv("XDG_CACHE_HOME");
        savedHome = qgetenv("HOME");
        qputenv("XDG_CACHE_HOME", tmp.filePath(QStringLiteral("cache")).toUtf8());
    }
    void TearDown() override
    {
        for (const auto& [name, value] :
             {std::pair{"XDG_RUNTIME_DIR", savedRuntime}, std::pair{"XDG_CACHE_HOME", savedCache},
              std::pair{"HOME", savedHome}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // The fallback folder expected when the runtime folder is refused.
    QString cacheFolder() const { return tmp.filePath(QStringLiteral("cache/Memvela")); }
    static mode_t modeOf(const QString& path)
    {
        struct stat st {};
        // lstat reports a link's own mode, not its target's; a missing path gives 0, so 0 means no
        // folder was made.
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

// The runtime folder is used only when it is absolute, a real folder rather than a link, and
// exactly 0700; in every other case the cache folder is made with 0700.
TEST_F(PrivateFolder, RuntimeFolderOnlyWhenItIsTheUsersOwnAndClosed)
{
    const QString runtime = tmp.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkdir(runtime));
    ASSERT_TRUE(QFile::link(runtime, tmp.filePath(QStringLiteral("runlink"))));
    const struct {
        const char* what;
        QString value;
        mode_t mode;
        bool used;
    } cases[] = {
        {"private", runtime, 0700, true},
        {"readable by others", runtime, 0755, false},
        {"writable by all", runtime, 01777, false},
        {"a link to it", tmp.filePath(QStringLiteral("runlink")), 0700, false},
        {"relative", QStringLiteral("run"), 0700, false},
        {"unset", QString(), 0700, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same real folder is reused, so its mode is set again for each case.
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), c.mode), 0);
        if (c.value.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", c.value.toUtf8());
        QString error;
        const QString folder = SingleInstance::PrivateFolder(&error);
        EXPECT_EQ(folder, c.used ? runtime : cacheFolder()) << error.toStdString();
        EXPECT_EQ(modeOf(cacheFolder()), c.used ? 0u : 0700u);
        // Lock paths are placed directly in whichever folder was chosen.
        EXPECT_TRUE(SingleInstance::DefaultLockPath(QStringLiteral("/x/数据.txt")).startsWith(folder + u'/'));
        // Removing the cache folder lets the next case check afresh whether it gets created.
        QDir(cacheFolder()).removeRecursively();
    }
}

TEST_F(PrivateFolder, APlantedOrOpenCacheFolderIsTightenedOrRefused)
{
    qunsetenv("XDG_RUNTIME_DIR");
    QString error;
    // Our own folder from before, too open: closed.
    ASSERT_TRUE(QDir().mkpath(cacheFolder()));
    ASSERT_EQ(::chmod(QFile::encodeName(cacheFolder()).constData(), 0777), 0);
    // An existing cache folder of our own that is too open is tightened to 0700 and still used.
    EXPECT_EQ(SingleInstance::PrivateFolder(&error), cacheFolder());
    EXPECT_EQ(modeOf(cacheFolder()), 0700u);
    // A link in its place: refused, with a reason, and nothing made through it.
    ASSERT_TRUE(QDir(cacheFolder()).removeRecursively());
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, cacheFolder()));
    error.clear();
    // A link at the cache folder's place yields no folder and a reason, and DefaultLockPath then
    // gives an empty path too.
    EXPECT_EQ(SingleInstance::PrivateFolder(&error), QString());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(SingleInstance::DefaultLockPath(QStringLiteral("/x/数据.txt")), QString());
    EXPECT_TRUE(SingleInstance::NoPrivateFolderMessage(error).contains(error));
}

TEST_F(PrivateFolder, TheLockIsForItsOwnerAlone)
{
    qputenv("XDG_RUNTIME_DIR", tmp.path().toUtf8());
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0700), 0);
    // Under umask 022 new files would usually be 0644; the lock must still end up 0600.
    const mode_t mask = ::umask(022);
    SingleInstance holder(SingleInstance::DefaultLockPath(tmp.filePath(QStringLiteral("数据.txt"))));
    const bool acquired = holder.Acquire();
    ::umask(mask);
    ASSERT_TRUE(acquired);
    const QStringList locks = QDir(tmp.path()).entryList({QStringLiteral("*.lock")}, QDir::Files);
    ASSERT_EQ(locks.size(), 1);
    EXPECT_EQ(modeOf(tmp.filePath(locks.front())), 0600u);
}

// Runs a command as the nobody account; false when that cannot be done here.
bool AsNobody(const QStringList& command)
{
    QProcess p;
    p.start(QStringLiteral("setpriv"),
            QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                        QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                command);
    // True only for a normal exit with code 0 within 30 s; a missing setpriv or account gives
    // false.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A shared, sticky folder as /tmp is, inside a folder that nobody may pass through.
QString MakeSharedFolder(const QTemporaryDir& tmp)
{
    const QString shared = tmp.filePath(QStringLiteral("shared"));
    // The outer folder at 0711 lets other users pass through but not list it; the inner one at
    // 01777 is writable by all, with the sticky bit set.
    if (!QDir().mkdir(shared) || ::chmod(QFile::encodeName(tmp.path()).constData(), 0711) != 0 ||
        ::chmod(QFile::encodeName(shared).constData(), 01777) != 0)
        return QString();
    return shared;
}

TEST_F(PrivateFolder, AnotherUsersNamesInTheSharedTemporaryFolderStopNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const QString shared = MakeSharedFolder(tmp);
    ASSERT_FALSE(shared.isEmpty());
    const QString data = tmp.filePath(QStringLiteral("数据.txt"));
    // What the other user plants: Qt's fallback runtime folder and every lock name it could predict.
    qunsetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", shared.toUtf8());
    ASSERT_TRUE(AsNobody({QStringLiteral("mkdir"), QStringLiteral("-m"), QStringLiteral("0777"),
                          shared + QStringLiteral("/runtime-root")}));
    // Computed while TMPDIR points at the shared folder, so it shows that the lock place ignores
    // TMPDIR.
    const QString lock = SingleInstance::DefaultLockPath(data);
    const QString name = QFileInfo(lock).fileName();
    ASSERT_TRUE(AsNobody(
        {QStringLiteral("touch"), shared + u'/' + name, shared + QStringLiteral("/runtime-root/") + name}));
    // TMPDIR is restored before the checks, so the lock is used as the program would use it.
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);

    EXPECT_EQ(QFileInfo(lock).path(), cacheFolder());
    SingleInstance holder(lock);
    // Names another user placed in the shared folder must not block the lock, which sits in the
    // cache folder.
    EXPECT_TRUE(holder.Acquire());
}

TEST(DataFileRefusal, ALinkThatAnotherUserPlantedInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    QTemporaryDir tmp;
    const QString shared = MakeSharedFolder(tmp);
    ASSERT_FALSE(shared.isEmpty());
    const QString victim = tmp.filePath(QStringLiteral("mine.txt"));
    // The victim starts empty; the loop later checks that refused writes left it that way.
    QFile(victim).open(QIODevice::WriteOnly);
    const QString planted = shared + QStringLiteral("/数据.txt");
    ASSERT_TRUE(AsNobody({QStringLiteral("ln"), QStringLiteral("-s"), victim, planted}));
    ASSERT_TRUE(AsNobody({QStringLiteral("mkdir"), shared + QStringLiteral("/theirs")}));
    ASSERT_TRUE(
        AsNobody({QStringLiteral("ln"), QStringLiteral("-s"), tmp.path(), shared + QStringLiteral("/dir")}));
    const QString own = shared + QStringLiteral("/own.txt");
    ASSERT_TRUE(QFile::link(victim, own));
    const QString inPrivate = tmp.filePath(QStringLiteral("link.txt"));
    // A link of our own, in our own folder, that points at the other user's link.
    ASSERT_TRUE(QFile::link(planted, inPrivate));

    const struct {
        QString path;
        bool refused;
    } cases[] = {
        {planted, true},   {shared + QStringLiteral("/dir/mine.txt"), true}, // through a planted folder link
        {inPrivate, true},                                                   // our link to their link
        {own, false},                                                        // our own link there
        {victim, false},   {shared + QStringLiteral("/theirs/new.txt"), false}, // their folder, no link
    };
    // Refused cases come first: the victim case writes "x" into the file, which would break the
    // emptiness check for any refused case after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The refusal check and the write itself must agree on each path.
        EXPECT_EQ(!DataFileRefusal(c.path).isEmpty(), c.refused);
        QString error;
        EXPECT_EQ(WriteFileWhole(c.path, "x", &error), !c.refused) << error.toStdString();
        QFile victimFile(victim);
        ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
        if (c.refused)
            EXPECT_EQ(victimFile.readAll(), "") << "written through another user's link";
    }
}

} // namespace
} // namespace memvela
