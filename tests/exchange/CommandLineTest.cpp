// The program's list, export and import options, run as a user runs them: no display, no platform.
#include "ExchangeFixture.h"
#include "system/SingleInstance.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

namespace memvela {
namespace {

// code is -1 when the process did not exit normally; both streams are decoded as UTF-8.
struct Outcome {
    int code = -1;
    QString out, err;
};

// Each test gets its own temporary folder that serves as HOME, the config folder and the runtime
// folder for the program, so settings, locks and backups stay inside it.
class CommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Settings are read from the Memvela folder under XDG_CONFIG_HOME, so this folder must
        // exist before setting() writes the ini file there.
        QDir(m_dir.path()).mkpath(QStringLiteral("config/Memvela"));
        // A runtime folder as the session makes it: the user's own, closed to others.
        QDir(m_dir.path())
            .mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A count-up row's day count depends on today only, so expectations hold on any day.
        writeData(dataPath(), QStringLiteral("10,认识,2020,1,1,1,2020-1-1,2020-1-1\r\n"
                                             "3,情人节,2000,2,14,1,2000-2-14,2000-2-14\r\n"
                                             "3,中秋节,2000,8,15,0,2000-9-12,2000-9-12\r\n"
                                             "1,小明生日,2000,2,29,1,2000-2-29,2000-2-29\r\n"));
    }

    QString dataPath() const { return m_dir.filePath(QStringLiteral("数据.txt")); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The data file is written GBK-encoded; an open failure ends the calling test.
    static void writeData(const QString& file, const QString& text)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GbkText().Encode(text));
    }
    // A file that cannot be opened reads as empty, so a missing file compares equal to an empty
    // one.
    static QByteArray readAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Keys go into the 设置 group of the same ini file that run() points the program at.
    void setting(const char* key, const char* value)
    {
        QSettings s(path(QStringLiteral("config/Memvela/Memvela.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("设置/") + QLatin1String(key), QLatin1String(value));
    }

    // `wrapper`: a command that runs the program (prlimit, setpriv), or none.
    Outcome run(QStringList args, QStringList wrapper = {})
    {
        // Without any display variables the program gets no window system, so each command is
        // tested the way it runs from a bare terminal.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        // Config, runtime and home all point into the test folder, so the lock folder can be
        // checked for emptiness afterwards.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        // The C locale keeps output independent of the machine's language settings; output is
        // still read as UTF-8.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        QProcess p;
        p.setProcessEnvironment(env);
        if (wrapper.isEmpty()) {
            p.start(QStringLiteral(MEMVELA_PROGRAM), args);
        } else {
            // The first wrapper entry is the command and the rest are its arguments, followed by
            // the program and its own arguments; for example {"prlimit", "--fsize=4096", "--"}
            // runs prlimit --fsize=4096 -- <program> args.
            const QString command = wrapper.takeFirst();
            p.start(command, wrapper + QStringList{QStringLiteral(MEMVELA_PROGRAM)} + args);
        }
        // Waits up to 60 seconds; a failure names the arguments that hung.
        EXPECT_TRUE(p.waitForFinished(60000)) << args.join(u' ').toStdString();
        Outcome r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QTemporaryDir m_dir;
};

TEST_F(CommandLine, ListPrintsUtf8RowsAndTouchesNothing)
{
    const QByteArray before = readAll(dataPath());
    const QDateTime modified = QFileInfo(dataPath()).lastModified();
    // The count includes both ends: on 2020-01-02 it would be 2.
    const int known = int(QDate(2020, 1, 1).daysTo(QDate::currentDate())) + 1;

    // --view 1 shows only the count-up row, as name, tab, days, 天.
    const Outcome countUp = run({QStringLiteral("--data"), dataPath(), QStringLiteral("--list"),
                                 QStringLiteral("--view"), QStringLiteral("1")});
    EXPECT_EQ(countUp.code, 0) << countUp.err.toStdString();
    EXPECT_EQ(countUp.out, QStringLiteral("认识\t%1天\n").arg(known));

    // The --data=path form works as well, and the default list shows the three countdown rows,
    // each with exactly one tab.
    const Outcome all = run({QStringLiteral("--list"), QStringLiteral("--data=") + dataPath()});
    EXPECT_EQ(all.code, 0) << all.err.toStdString();
    const QStringList lines = all.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines)
        EXPECT_EQ(line.count(u'\t'), 1) << line.toStdString();
    EXPECT_TRUE(all.out.contains(QStringLiteral("中秋节 ")));

    // --days 0 keeps only entries due today, each marked ★今天★; on most days the output is empty
    // and both counts are 0.
    const Outcome soon = run({QStringLiteral("--list"), QStringLiteral("--days"), QStringLiteral("0"),
                              QStringLiteral("--data"), dataPath()});
    EXPECT_EQ(soon.code, 0);
    EXPECT_EQ(soon.out.count(u'\n'), soon.out.count(QStringLiteral("★今天★")));

    // No save, no lock, no window.
    EXPECT_EQ(readAll(dataPath()), before);
    EXPECT_EQ(QFileInfo(dataPath()).lastModified(), modified);
    EXPECT_TRUE(QDir(path(QStringLiteral("runtime"))).isEmpty());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("数据.txt.bak"))));
}

TEST_F(CommandLine, AgeSettingIsHonoured)
{
    // With ShowAge set, each line in view 2 has the age, ending in 岁, just before its tab.
    setting("ShowAge", "1");
    const Outcome r = run({QStringLiteral("--list"), QStringLiteral("--view"), QStringLiteral("2"),
                           QStringLiteral("--data"), dataPath()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("岁\t"))) << r.out.toStdString();
}

TEST_F(CommandLine, CsvOutAndInAgain)
{
    const QString csv = path(QStringLiteral("entries.csv"));
    // Export writes all four rows, the count-up row included, and names the target file on
    // standard output.
    const Outcome out = run({QStringLiteral("--data"), dataPath(), QStringLiteral("--export-csv"), csv});
    ASSERT_EQ(out.code, 0) << out.err.toStdString();
    EXPECT_EQ(out.out.trimmed(), QStringLiteral("已导出 4 项到 ") + csv);
    EXPECT_TRUE(readAll(csv).startsWith("\xEF\xBB\xBF类型,名称,年,月,日,历法,重复\r\n"));

    const QString other = path(QStringLiteral("other.txt"));
    // Importing into a data file that does not yet exist and exporting again must give the same
    // lines; they are sorted first, so order does not matter.
    const Outcome in = run({QStringLiteral("--data"), other, QStringLiteral("--import-csv"), csv});
    EXPECT_EQ(in.code, 0) << in.err.toStdString();
    EXPECT_TRUE(in.out.contains(QStringLiteral("导入 4 项"))) << in.out.toStdString();
    const QString back = path(QStringLiteral("back.csv"));
    ASSERT_EQ(run({QStringLiteral("--data"), other, QStringLiteral("--export-csv"), back}).code, 0);
    QStringList a = QString::fromUtf8(readAll(csv)).split(QStringLiteral("\r\n"));
    QStringList b = QString::fromUtf8(readAll(back)).split(QStringLiteral("\r\n"));
    a.sort();
    b.sort();
    EXPECT_EQ(a, b);

    // Again: nothing twice.
    const Outcome again = run({QStringLiteral("--data"), other, QStringLiteral("--import-csv"), csv});
    // A second import of the same file succeeds, adds nothing and reports the four as already
    // present.
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("已有 4 项"))) << again.out.toStdString();
}

TEST_F(CommandLine, ExportToStandardOutputSaysSoOnTheErrorStream)
{
    for (const char* option : {"--export-csv", "--export-ics"}) {
        SCOPED_TRACE(option);
        // "-" sends the export to standard output, so the confirmation moves to standard error.
        const Outcome r =
            run({QStringLiteral("--data"), dataPath(), QLatin1String(option), QStringLiteral("-")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // What goes down the pipe is the export alone.
        EXPECT_FALSE(r.out.contains(QStringLiteral("已导出"))) << r.out.toStdString();
        EXPECT_EQ(r.err.trimmed(), QStringLiteral("已导出 4 项到 标准输出"));
    }
}

TEST_F(CommandLine, BadCsvAddsNothingAndFails)
{
    const QString csv = path(QStringLiteral("bad.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("类型,名称,年,月,日,历法\n生日,好,1990,1,1,公历\n生日,坏,1990,2,30,公历\n");
    f.close();
    const QByteArray before = readAll(dataPath());
    const Outcome r = run({QStringLiteral("--data"), dataPath(), QStringLiteral("--import-csv"), csv});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("第3行"))) << r.err.toStdString();
    EXPECT_EQ(readAll(dataPath()), before);
}

TEST_F(CommandLine, IcsAndVcard)
{
    const QString ics = path(QStringLiteral("out.ics"));
    // --years 2 puts five events in the file while the summary counts four entries, because one
    // entry gets an event for each year.
    const Outcome out = run({QStringLiteral("--data"), dataPath(), QStringLiteral("--export-ics"), ics,
                             QStringLiteral("--years"), QStringLiteral("2")});
    ASSERT_EQ(out.code, 0) << out.err.toStdString();
    const QByteArray text = readAll(ics);
    EXPECT_TRUE(text.startsWith("BEGIN:VCALENDAR")) << text.left(40).toStdString();
    // Two yearly events, two years of 中秋节, one count-up: four entries.
    EXPECT_EQ(text.count("BEGIN:VEVENT"), 5);
    EXPECT_EQ(out.out.trimmed(), QStringLiteral("已导出 4 项到 ") + ics);

    const Outcome vcf = run({QStringLiteral("--data"), dataPath(), QStringLiteral("--import-vcf"),
                             QStringLiteral(MEMVELA_TEST_DATA_DIR "/exchange/icloud_contacts.vcf")});
    EXPECT_EQ(vcf.code, 0) << vcf.err.toStdString();
    // The birthday without a year comes in without one.
    EXPECT_TRUE(vcf.out.contains(QStringLiteral("导入 4 项"))) << vcf.out.toStdString();
    EXPECT_FALSE(vcf.out.contains(QStringLiteral("没有年份"))) << vcf.out.toStdString();
    // The three countdown rows plus the four imported contacts make seven lines.
    EXPECT_EQ(run({QStringLiteral("--list"), QStringLiteral("--data"), dataPath()}).out.count(u'\n'), 7);
}

TEST_F(CommandLine, ImportWhileAWindowHoldsTheFileMergesWithIt)
{
    // A window on this data file: its lock, and its list as it read the file.
    qputenv("XDG_RUNTIME_DIR", path(QStringLiteral("runtime")).toLocal8Bit());
    QLockFile lock(SingleInstance::DefaultLockPath(dataPath()));
    // Holding the lock and a Records loaded before the import puts the data file in the state of
    // an open window.
    ASSERT_TRUE(lock.tryLock(0));
    SystemClock clock;
    Records window(dataPath(), clock);
    ASSERT_TRUE(window.LoadData());
    const int before = window.CountdownItems().Count(); // --list shows the countdown entries

    const QString vcf = QStringLiteral(MEMVELA_TEST_DATA_DIR "/exchange/icloud_contacts.vcf");
    const Outcome imported = run({QStringLiteral("--data"), dataPath(), QStringLiteral("--import-vcf"), vcf});
    EXPECT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.contains(QStringLiteral("导入 4 项"))) << imported.out.toStdString();

    // The window's next save keeps the imported entries beside its own new one.
    ASSERT_TRUE(window.AddEntry(std::make_shared<clsInfoDate>(clsInfoDate{
        QStringLiteral("窗口里加的"), 1, 2000, 5, 1, 1, *MakeDate(2000, 5, 1), *MakeDate(2024, 5, 1), 0})));
    const Outcome list = run({QStringLiteral("--list"), QStringLiteral("--data"), dataPath()});
    // The window loaded its list before the import, yet after it adds an entry, the file lists its
    // earlier rows plus the four imported and the one it added.
    EXPECT_EQ(list.out.count(u'\n'), before + 4 + 1) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("窗口里加的")));
}

// Under a file-size limit (prlimit, quotas) a write fails with the system's words; the program is not
// killed, and the data file stays as it was.
TEST_F(CommandLine, AFileSizeLimitFailsTheWriteWithAMessage)
{
    // The test needs prlimit to cap file size, and is skipped without it.
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        GTEST_SKIP() << "prlimit is not installed";
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("1,名字%1,1990,1,1,1,1990-1-1,1990-1-1\r\n").arg(i);
    writeData(dataPath(), text);
    const QByteArray before = readAll(dataPath());
    // 300 rows make the data file more than twice the 4096-byte cap, so any write of it or of its
    // export passes the limit.
    ASSERT_GT(before.size(), 8192);
    const QStringList limit = {QStringLiteral("prlimit"), QStringLiteral("--fsize=4096"),
                               QStringLiteral("--")};

    const Outcome exported = run({QStringLiteral("--data"), dataPath(), QStringLiteral("--export-csv"),
                                  path(QStringLiteral("out.csv"))},
                                 limit);
    // The write fails with exit 1 and the system's own error text rather than a generic one, and
    // no partial out.csv is left behind.
    EXPECT_EQ(exported.code, 1) << exported.err.toStdString();
    EXPECT_TRUE(exported.err.startsWith(QStringLiteral("写入文件出错!"))) << exported.err.toStdString();
    EXPECT_FALSE(exported.err.contains(QStringLiteral("Unknown error"))) << exported.err.toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.csv"))));

    const QString csv = path(QStringLiteral("one.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("类型,名称,年,月,日,历法\n生日,新来的,1990,3,3,公历\n");
    f.close();
    const Outcome imported =
        run({QStringLiteral("--data"), dataPath(), QStringLiteral("--import-csv"), csv}, limit);
    // Saving the data file after the import passes the cap, so the import fails and the data file
    // keeps its exact bytes.
    EXPECT_EQ(imported.code, 1) << imported.err.toStdString();
    EXPECT_TRUE(imported.err.contains(QStringLiteral("保存数据出错!"))) << imported.err.toStdString();
    EXPECT_EQ(readAll(dataPath()), before);
}

// Names with terminal escapes, NUL, DEL or a tab come in clean, so --list keeps to "name<TAB>days".
TEST_F(CommandLine, ImportedControlCharactersNeverReachTheList)
{
    const QString csv = path(QStringLiteral("hostile.csv"));
    QFile table(csv);
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // The rows hold control characters and a NUL inside a quoted field; the explicit length writes
    // the bytes after the NUL too.
    const char rows[] = "类型,名称,年,月,日,历法\n生日,\x1b]0;owned\x07\x1b[2J坏\t人\x7f,1990,3,3,公历\n"
                        "生日,\"空\x00字\",1991,4,4,公历\n";
    table.write(rows, sizeof(rows) - 1);
    table.close();
    const QString vcf = path(QStringLiteral("hostile.vcf"));
    QFile card(vcf);
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    // The contact's name carries control bytes too.
    card.write("BEGIN:VCARD\r\nFN:\xc2\x9b"
               "31m\x1b[5m闪\r\nBDAY:1992-05-05\r\nEND:VCARD\r\n");
    card.close();
    ASSERT_EQ(run({QStringLiteral("--data"), dataPath(), QStringLiteral("--import-csv"), csv}).code, 0);
    ASSERT_EQ(run({QStringLiteral("--data"), dataPath(), QStringLiteral("--import-vcf"), vcf}).code, 0);

    const Outcome list = run({QStringLiteral("--data"), dataPath(), QStringLiteral("--list"),
                              QStringLiteral("--view"), QStringLiteral("2")});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << list.out.toStdString();
    // Each line keeps one tab and no control character of the C0 range, DEL or the C1 range.
    for (const QString& line : lines) {
        EXPECT_EQ(line.count(u'\t'), 1) << line.toStdString();
        for (const QChar c : line)
            EXPECT_FALSE(c.unicode() != u'\t' &&
                         (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)))
                << line.toStdString();
    }
    // The control characters are removed, the tab inside a name becomes a space and the NUL
    // disappears, while the printable text around them remains.
    EXPECT_TRUE(list.out.contains(QStringLiteral("]0;owned[2J坏 人"))) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("空字"))) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("31m[5m闪生日"))) << list.out.toStdString();
}

// Output that does not arrive whole fails the command with a message: a full device, a file-size limit.
TEST_F(CommandLine, EveryCommandChecksThatItsOutputWasWritten)
{
    // 3000 rows make the list output far larger than the 20000-byte cap used below.
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("1,名字%1,1990,1,1,1,1990-1-1,1990-1-1\r\n").arg(i);
    writeData(dataPath(), text);
    const bool limits = !QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty();
    // The program's standard output goes to `to` through a shell, under a limit when one is given.
    const auto into = [&](const QString& to, const QString& limit) {
        QStringList wrapper;
        if (!limit.isEmpty())
            wrapper << QStringLiteral("prlimit") << limit << QStringLiteral("--");
        return wrapper << QStringLiteral("sh") << QStringLiteral("-c")
                       << QStringLiteral("exec \"$0\" \"$@\" > '%1'").arg(to);
    };
    const QString capped = path(QStringLiteral("capped.txt"));
    const struct {
        const char* what;
        QStringList args;
        QString to;
        QString limit;
    } cases[] = {
        {"list to a full device", {QStringLiteral("--list")}, QStringLiteral("/dev/full"), {}},
        {"csv to a full device",
         {QStringLiteral("--export-csv"), QStringLiteral("-")},
         QStringLiteral("/dev/full"),
         {}},
        {"ics to a full device",
         {QStringLiteral("--export-ics"), QStringLiteral("-")},
         QStringLiteral("/dev/full"),
         {}},
        {"help to a full device", {QStringLiteral("--help")}, QStringLiteral("/dev/full"), {}},
        {"list past a size limit", {QStringLiteral("--list")}, capped, QStringLiteral("--fsize=20000")},
    };
    // Writes to /dev/full always fail, so each command, --help included, must notice and exit 1;
    // the size-limit case is skipped when prlimit is absent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.limit.isEmpty() && !limits)
            continue;
        const Outcome r =
            run(QStringList{QStringLiteral("--data"), dataPath()} + c.args, into(c.to, c.limit));
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("写入标准输出出错!"))) << r.err.toStdString();
    }
    // The same to a file that takes it all.
    const Outcome whole = run({QStringLiteral("--data"), dataPath(), QStringLiteral("--list")},
                              into(path(QStringLiteral("whole.txt")), {}));
    EXPECT_EQ(whole.code, 0) << whole.err.toStdString();
    EXPECT_EQ(readAll(path(QStringLiteral("whole.txt"))).count('\n'), 3000);
}

// A data file that is a device, or over the size cap, gives a message at once, never a hang or an
// exhausted memory; names that would drive a terminal leave clean, while the file keeps its bytes.
TEST_F(CommandLine, HostileDataFilesGiveAMessageAndNamesLeaveClean)
{
    // Device files as data are refused at once as not regular files, for both listing and export.
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        for (const QStringList& command :
             {QStringList{QStringLiteral("--list")},
              QStringList{QStringLiteral("--export-csv"), QStringLiteral("-")}}) {
            const Outcome r = run(QStringList{QStringLiteral("--data"), QLatin1String(device)} + command);
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(r.err.contains(QStringLiteral("不是普通文件"))) << r.err.toStdString();
        }
    }

    // Written as raw bytes so the data file holds exactly these bytes.
    const QByteArray hostile = "1,X\x1b]2;PWNED\x07Y\x1b[2J,1990,5,1,1,1990-5-1,1990-5-1\r\n";
    QFile f(dataPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(hostile);
    f.close();
    const Outcome list = run({QStringLiteral("--data"), dataPath(), QStringLiteral("--list")});
    const Outcome csv =
        run({QStringLiteral("--data"), dataPath(), QStringLiteral("--export-csv"), QStringLiteral("-")});
    const Outcome ics =
        run({QStringLiteral("--data"), dataPath(), QStringLiteral("--export-ics"), QStringLiteral("-")});
    // None of the three outputs may carry the escape or bell characters.
    for (const Outcome* r : {&list, &csv, &ics}) {
        EXPECT_EQ(r->code, 0) << r->err.toStdString();
        EXPECT_FALSE(r->out.contains(QChar(0x1b))) << r->out.toStdString();
        EXPECT_FALSE(r->out.contains(QChar(0x07))) << r->out.toStdString();
    }
    // The list keeps the printable text of the name with the control characters removed, and the
    // data file is never rewritten.
    EXPECT_TRUE(list.out.startsWith(QStringLiteral("X]2;PWNEDY[2J "))) << list.out.toStdString();
    EXPECT_EQ(readAll(dataPath()), hostile);
}

TEST_F(CommandLine, MisusedOptionsExitWithTwo)
{
    const QStringList data = {QStringLiteral("--data"), dataPath()};
    // An out-of-range view, a non-numeric day count, a list combined with an export, --years given
    // to CSV export, zero years and an unknown option all exit 2, with a message on standard error
    // and nothing on standard output.
    for (const QStringList& args :
         {QStringList{"--list", "--view", "5"}, QStringList{"--list", "--days", "x"},
          QStringList{"--list", "--export-csv", "-"}, QStringList{"--export-csv", "-", "--years", "3"},
          QStringList{"--export-ics", "-", "--years", "0"}, QStringList{"--list", "--nonsense"}}) {
        const Outcome r = run(data + args);
        EXPECT_EQ(r.code, 2) << args.join(u' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_TRUE(r.out.isEmpty());
    }
}

} // namespace
} // namespace memvela
