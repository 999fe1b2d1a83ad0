// The autostart store on the desktop-entry side: what it writes, what it reads back, and what it leaves.
#include "SystemFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace memvela::test {
namespace {

// The one argument that a POSIX shell makes of the entry's Exec value: an outside check of the quoting,
// since a shell's double quotes take the same four backslash escapes as a desktop entry's.
QString shellArgumentOf(QByteArray exec)
{
    // Doubled backslashes become single before the shell sees the text, so a path holding "\x"
    // reaches the shell as the entry's parser would pass it.
    exec.replace("\\\\", "\\"); // the value-level escape; the test paths hold no tab or newline
    // "%%" is the Exec field's way of writing one percent sign; the shell would keep both, so
    // "100%%" is reduced to "100%" first.
    exec.replace("%%", "%");
    QProcess sh;
    // The shell splits and unquotes the Exec text as its arguments, and printf writes each one
    // followed by a NUL, so spaces and quotes inside an argument stay visible.
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + exec});
    // A marker string instead of an empty result makes the comparison in the test fail with a
    // readable reason.
    if (!sh.waitForFinished() || sh.exitCode() != 0)
        return QStringLiteral("<shell failed>");
    // The program is the last argument (after "env" where one is needed).
    const QList<QByteArray> args = sh.readAllStandardOutput().split('\0');
    // The trailing NUL leaves an empty last piece, so the last argument sits at size()-2;
    // "/opt/memvela\0" splits into two pieces and yields index 0.
    return args.size() >= 2 ? QString::fromUtf8(args[args.size() - 2]) : QStringLiteral("<no argument>");
}

// Returns everything after the first line that starts exactly with "Exec=", or an empty array when
// no such line exists.
QByteArray execLine(const QByteArray& content)
{
    // Splitting on '\n' alone keeps any '\r', which is enough for entries this store writes.
    for (const QByteArray& line : content.split('\n'))
        if (line.startsWith("Exec="))
            return line.mid(5);
    return {};
}

// What desktop-file-validate says against an entry; empty when it passes or is not installed.
QString validatorComplaints(const QString& path)
{
    // If the validator is not installed, the start fails and waitForFinished returns false, so the
    // check counts as passed.
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validate.waitForFinished())
        return {};
    const QString said =
        QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    // Output on both channels is checked, so a zero exit still fails when "error" appears;
    // warnings without that word pass.
    return validate.exitCode() == 0 && !said.contains(QStringLiteral("error")) ? QString() : said;
}

using AutostartStore = SystemFixture;

// Each path is written, then checked three ways: the fixed keys are present, the shell reading of
// Exec gives the path back exactly, and reading the value back returns it.
TEST_F(AutostartStore, WrittenEntryStartsExactlyThatProgram)
{
    // The paths cover spaces, both quote kinds, $, backticks, backslash, a percent sign, shell
    // operators and globs, and non-ASCII folders.
    const QString paths[] = {
        QStringLiteral("/opt/memvela/memvela"),     QStringLiteral("/home/u/My Apps/mem vela"),
        QStringLiteral("/tmp/a\"b/it's here"),      QStringLiteral("/tmp/$HOME`id`\\x/100%/memvela"),
        QStringLiteral("/tmp/#;&|<>*?()~/memvela"), QStringLiteral("/home/用户/纪念 日/memvela"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // Each iteration overwrites the entry left by the previous path.
        WriteRegString(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName, path);
        const QByteArray content = entryContent();
        // The group header must be the very first line, with nothing before it.
        EXPECT_TRUE(content.startsWith("[Desktop Entry]\n"));
        // The "\n" on both sides anchors each key at a line start and pins its whole value.
        EXPECT_TRUE(content.contains("\nType=Application\n"));
        EXPECT_TRUE(content.contains("\nName=Memvela\n"));
        EXPECT_TRUE(content.contains("\nIcon=io.github.memvela.Memvela\n"));
        EXPECT_TRUE(content.contains("\nComment="));
        EXPECT_EQ(validatorComplaints(entryPath()), QString());
        // This is the check that the quoting in Exec survives a real parser, not only this store's
        // own reader.
        EXPECT_EQ(shellArgumentOf(execLine(content)), path);
        EXPECT_EQ(read(), path);
    }
}

// What a GLib-based desktop does with the entry at logon: the program must really start.
TEST_F(AutostartStore, GioLaunchesTheProgramWhateverItsPath)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        GTEST_SKIP() << "gio is not installed";
    // Its folders hold characters a launcher treats specially: "%f %u %%" are field codes if left
    // unescaped, and "100%" has a lone percent sign.
    const QString marker = m_tmp.filePath(QStringLiteral("started"));
    for (const QString& folder : {QStringLiteral("100%"), QStringLiteral("%f %u %%"), QStringLiteral("a b"),
                                  QStringLiteral("$HOME`id`\\x\"q")}) {
        SCOPED_TRACE(folder.toStdString());
        const QString program = m_tmp.filePath(folder + QStringLiteral("/memvela"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(program).path()));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script records $0, the path the launcher really ran, into a temporary file and
        // renames it, so the marker appears only once its content is complete.
        script.write("#!/bin/sh\nprintf '%s' \"$0\" > \"$MEMVELA_MARKER.tmp\"\n"
                     "mv \"$MEMVELA_MARKER.tmp\" \"$MEMVELA_MARKER\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Removing the previous folder's marker keeps the wait below from seeing an old result.
        QFile::remove(marker);

        WriteRegString(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName, program);
        EXPECT_EQ(validatorComplaints(entryPath()), QString());
        QProcess gio;
        // MEMVELA_MARKER reaches the launched script through gio's environment.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MEMVELA_MARKER"), marker);
        gio.setProcessEnvironment(env);
        gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), entryPath()});
        ASSERT_TRUE(gio.waitForFinished(30000));
        EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
        // The launched program runs on its own; wait for its word.
        for (int i = 0; i < 300 && !QFile::exists(marker); ++i)
            QThread::msleep(50);
        // After at most 300 × 50 ms = 15 s of waiting, a missing marker makes this open fail and
        // stops the case.
        QFile said(marker);
        ASSERT_TRUE(said.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(said.readAll()), program);
    }
}

// Hand-written entries are read back: a value counts only from the [Desktop Entry] group when that
// group is not Hidden=true.
TEST_F(AutostartStore, ReadsTheProgramOrNoValue)
{
    // The value read() gives whenever no program counts as set.
    const QString none = kNoRegValue;
    const struct {
        const char* entry;
        QString expected;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Memvela\n", none},
        {"[Desktop Entry]\nExec=\n", none},
        {"[Desktop Entry]\nExec=\"\"\n", none},
        {"[Desktop Entry]\nExec=/opt/memvela\nHidden=true\n", none},
        {"[Desktop Entry]\nHidden=false\nExec=/opt/memvela\n", QStringLiteral("/opt/memvela")},
        {"[Desktop Action x]\nExec=/opt/memvela\n", none},
        {"# made by hand\r\n[Desktop Entry]\r\nExec = \"/opt/a b/memvela\"\r\n",
         QStringLiteral("/opt/a b/memvela")},
        {"[Desktop Entry]\nExec=/opt/memvela --hidden\n", QStringLiteral("/opt/memvela --hidden")},
        {"[Desktop Entry]\nExec=\"/opt/memvela\n", QStringLiteral("\"/opt/memvela")},
        {"", none},
    };
    // Each case overwrites the entry file before it is read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        writeEntry(c.entry);
        EXPECT_EQ(read(), c.expected);
    }
    // With no entry file at all, the result is the no-value marker as well.
    QFile::remove(entryPath());
    EXPECT_EQ(read(), none);
}

TEST_F(AutostartStore, WriteReplacesTheWholeEntryAndDeleteRemovesIt)
{
    // The old entry carries Hidden and an extra key, so the check below shows that nothing of it
    // survives the write.
    writeEntry("[Desktop Entry]\nExec=/old/place/memvela\nHidden=true\nX-Extra=1\n");
    WriteRegString(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName, QStringLiteral("/new/memvela"));
    EXPECT_EQ(read(), QStringLiteral("/new/memvela"));
    EXPECT_FALSE(entryContent().contains("Hidden"));
    // Exactly one file remains, under the fixed name, whatever was there before.
    EXPECT_EQ(QDir(AutostartDir()).entryList(QDir::Files), QStringList{QStringLiteral("Memvela.desktop")});

    DeleteRegValue(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName);
    EXPECT_FALSE(entryExists());
    // Deleting when no entry exists must neither fail nor create anything.
    DeleteRegValue(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName); // nothing left: silently nothing
    EXPECT_EQ(read(), kNoRegValue);
}

// Only the current user's Run key and the autostart value name reach the entry; the subkey is
// compared without regard to case.
TEST_F(AutostartStore, OnlyTheRunKeyOfTheCurrentUserIsServed)
{
    writeEntry("[Desktop Entry]\nExec=/opt/memvela\n");
    const QString other = QStringLiteral("SOFTWARE\\Other");
    EXPECT_EQ(ReadRegString(kHKeyCurrentUser, other, kAutoStartValueName), kNoRegValue);
    // The root key 0x80000002 gets no value, even though an entry exists.
    EXPECT_EQ(ReadRegString(0x80000002, kRunSubKey, kAutoStartValueName), kNoRegValue);
    EXPECT_EQ(ReadRegString(kHKeyCurrentUser, kRunSubKey.toLower(), kAutoStartValueName),
              QStringLiteral("/opt/memvela"));

    WriteRegString(kHKeyCurrentUser, other, QStringLiteral("Other"), QStringLiteral("/x"));
    // A value name shaped like a relative path must not become a file name beside or above the
    // autostart folder.
    WriteRegString(kHKeyCurrentUser, kRunSubKey, QStringLiteral("../escape"), QStringLiteral("/x"));
    DeleteRegValue(kHKeyCurrentUser, other, kAutoStartValueName);
    EXPECT_EQ(QDir(AutostartDir()).entryList(QDir::Files), QStringList{QStringLiteral("Memvela.desktop")});
    EXPECT_FALSE(QFile::exists(m_tmp.filePath(QStringLiteral("config/escape.desktop"))));
}

TEST_F(AutostartStore, AFailedWriteIsSilent)
{
    // A plain file where the folder should be: nothing can be written, and nothing breaks.
    ASSERT_TRUE(QDir().mkpath(m_tmp.filePath(QStringLiteral("config"))));
    // An empty plain file at the folder's path makes creating the entry fail.
    QFile blocker(AutostartDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WriteRegString(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName, QStringLiteral("/opt/memvela"));
    EXPECT_EQ(read(), kNoRegValue);
    DeleteRegValue(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName);
    // Delete leaves the blocking file as it was instead of removing or replacing it.
    EXPECT_TRUE(QFileInfo(AutostartDir()).isFile());
}

TEST_F(AutostartStore, FolderFollowsXdgConfigHome)
{
    const QByteArray savedHome = qgetenv("HOME");
    // HOME points into the temporary folder, so the fallback paths below are predictable.
    qputenv("HOME", m_tmp.path().toUtf8());
    const struct {
        // An absolute XDG_CONFIG_HOME is used as given; an unset, empty or relative one falls back
        // to $HOME/.config.
        const char* configHome; // nullptr: unset
        QString expected;
    } cases[] = {
        {"/somewhere/cfg", QStringLiteral("/somewhere/cfg/autostart")},
        {nullptr, m_tmp.path() + QStringLiteral("/.config/autostart")},
        {"", m_tmp.path() + QStringLiteral("/.config/autostart")},
        {"relative/cfg", m_tmp.path() + QStringLiteral("/.config/autostart")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configHome ? c.configHome : "(unset)");
        if (c.configHome)
            qputenv("XDG_CONFIG_HOME", c.configHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(AutostartDir(), c.expected);
    }
    // EXPECT failures do not end the test, so this restore always runs.
    qputenv("HOME", savedHome);
}

TEST(ExePath, IsTheRunningExecutable)
{
    // An empty override makes BuildExePath report the running test binary, hence the "system_test"
    // file name.
    SetExePathOverride({});
    const QFileInfo exe(BuildExePath());
    EXPECT_TRUE(exe.isAbsolute());
    EXPECT_TRUE(exe.isExecutable());
    EXPECT_EQ(exe.fileName(), QStringLiteral("system_test"));
}

} // namespace
} // namespace memvela::test
