// The data file: loading fixtures with bad lines, the save format, failures, the backup of skipped
// lines, and a save followed by a load.
#include "mock/MockClock.h"
#include "records/GbkText.h"
#include "records/Records.h"
#include "records/RecordsTestFiles.h"
#include "records/SafeWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace memvela {
namespace {

// Whether permission bits keep this process out: not for root, nor on Windows, where a folder's read-only
// flag does not stop writes into it and no flag makes a file unreadable.
bool permissionsBind()
{
#ifdef Q_OS_WIN
    return false;
#else
    // An effective user id of 0 means root, which permission bits do not stop.
    return geteuid() != 0;
#endif
}

// Both ASSERTs return only from this helper on failure; the calling test carries on and fails
// later on the file's contents.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// MEMVELA_TEST_DATA_DIR is a string literal joined at compile time with "/records/", so the name
// is looked up in the records fixture folder.
QByteArray fixture(const QString& name)
{
    return readBytes(QStringLiteral(MEMVELA_TEST_DATA_DIR "/records/") + name);
}

// Each test gets a new temporary folder and a clock fixed at 2024-3-1, so next dates and day
// counts come out the same on every run.
class DataFile : public testing::Test {
protected:
    QString dataPath() const { return m_dir.filePath(Records::DataFileName()); }
    QString backupPath() const { return m_dir.filePath(Records::BackupFileName()); }

    QTemporaryDir m_dir;
    MockClock m_clock{D(2024, 3, 1)};
};

// One fixture's expected result. countdown and countUp are the entry counts after the load, and
// saved may be null to skip the byte comparison after the save.
struct FixtureCase {
    const char* file;
    int countdown;
    int countUp;
    bool backup;       // lines were dropped or bytes were no text: the original goes to the backup
    const char* saved; // the fixture whose bytes a save writes
};

class DataFileFixtures : public DataFile, public testing::WithParamInterface<FixtureCase> {};

// The fixture is loaded and counted, then saved. The written bytes are compared with the expected
// file, and a backup must exist exactly when the case says so, holding the fixture's bytes
// unchanged.
TEST_P(DataFileFixtures, KeepsEveryGoodLineAndSavesTheFileFormat)
{
    const FixtureCase& c = GetParam();
    const QByteArray original = fixture(c.file);
    writeBytes(dataPath(), original);
    Records records(dataPath(), m_clock);
    QString error;
    ASSERT_TRUE(records.LoadData(&error)) << error.toStdString();
    EXPECT_EQ(records.CountdownItems().Count(), c.countdown);
    EXPECT_EQ(records.CountUpItems().Count(), c.countUp);
    ASSERT_TRUE(records.SaveData(&error)) << error.toStdString();
    if (c.saved) {
        EXPECT_EQ(readBytes(dataPath()), fixture(c.saved));
    }
    // Compared both ways: an unexpected backup fails the case as much as a missing one.
    EXPECT_EQ(QFile::exists(backupPath()), c.backup);
    if (c.backup) {
        EXPECT_EQ(readBytes(backupPath()), original);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DataFileFixtures,
    testing::Values(
        // 7 and 9 fields, a blank before "#", a kind that is no number, kind 7, numbers beyond 16 and
        // 32 bits, 2001-2-30 in fields 7 and 8, an empty line, no CR LF after the last line.
        FixtureCase{"bad_lines.txt", 4, 1, true, "bad_lines.expected"},
        FixtureCase{"lf_only.txt", 1, 1, false, "lf_only.expected"},
        FixtureCase{"empty.txt", 0, 0, false, "empty.txt"},
        // Comment lines are not written again: the backup keeps them.
        FixtureCase{"comments_and_blank_lines.txt", 0, 0, true, "comments_and_blank_lines.expected"},
        FixtureCase{"invalid_gbk.txt", 2, 0, true, nullptr}),
    [](const auto& info) {
        // The test name is the file name up to its first dot, so "bad_lines.txt" runs as
        // "bad_lines".
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST_F(DataFile, ParsesFieldsAsTheLoaderReadsThem)
{
    Records records(dataPath(), m_clock);
    // Month 2.5 is read as 2, day -3 and kind 7 are kept, and the fullwidth comma stays inside the
    // name. The impossible 2001-2-30 becomes 2000-1-1, while the valid 1999-12-31 is kept as the
    // next date.
    EXPECT_TRUE(records.ParseRecordLine(QStringLiteral("7,a，b ,2000,2.5,-3,2,2001-2-30,1999-12-31")));
    ASSERT_EQ(records.CountdownItems().Count(), 1);
    const clsInfoDate& r = *records.CountdownItems().ItemAt(0);
    EXPECT_EQ(r.DateType, 7);
    EXPECT_EQ(r.Tip, QStringLiteral("a，b "));
    EXPECT_EQ(r.tMonth, 2); // a half goes to the even number
    EXPECT_EQ(r.tDay, -3);
    EXPECT_EQ(r.isGL, 2);
    EXPECT_EQ(r.GLDate, D(2000, 1, 1));
    EXPECT_EQ(r.NextGLDate, D(1999, 12, 31));

    // Each line is rejected: a comment, an empty line, 7 fields, 9 fields, a kind that is no
    // number, a year of 32768, an empty month, two unreadable dates, and a kind of "nan".
    for (const char* line : {"#3,a,2000,1,1,1,2000-1-1,2000-1-1", "", "3,a,2000,1,1,1,2000-1-1",
                             "3,a,,2000,1,1,1,2000-1-1,2000-1-1", "3x,a,2000,1,1,1,2000-1-1,2000-1-1",
                             "3,a,32768,1,1,1,2000-1-1,2000-1-1", "3,a,2000,,1,1,2000-1-1,2000-1-1",
                             "3,a,0,1,1,1,bad,bad", "nan,a,2000,1,1,1,2000-1-1,2000-1-1"})
        EXPECT_FALSE(records.ParseRecordLine(QString::fromUtf8(line))) << line;
    // The rejected lines added nothing; the one entry is still the kind 7 line from above.
    EXPECT_EQ(records.CountdownItems().Count() + records.CountUpItems().Count(), 1);
    // Kind 10 goes to the count-up collection rather than the countdowns.
    EXPECT_TRUE(records.ParseRecordLine(QStringLiteral("10,up,2020,1,1,1,2020-1-1,2020-1-1")));
    EXPECT_EQ(records.CountUpItems().Count(), 1);
}

TEST_F(DataFile, SeedGivesTheFestivalsAndIsRewrittenInOrder)
{
    GbkText codec;
    // The seed text is GBK-encoded with a final CR LF, as the program itself would write it.
    writeBytes(dataPath(), codec.Encode(Records::SeedContent() + QStringLiteral("\r\n")));
    Records records(dataPath(), m_clock);
    ASSERT_TRUE(records.LoadData());
    EXPECT_EQ(records.CountdownItems().Count(), 14);
    EXPECT_EQ(records.CountUpItems().Count(), 0);
    // Next dates were refreshed for 2024-3-1 and the file was rewritten during the load, so
    // nothing is left waiting for a save.
    EXPECT_FALSE(records.DataDirty());
    EXPECT_EQ(records.LastRefreshDate, D(2024, 3, 1));
    EXPECT_TRUE(records.LoadSaveError().isEmpty());
    EXPECT_FALSE(QFile::exists(backupPath())); // the empty last line is no loss
    // Each festival on its day in its own calendar or by its rule: 端午 2024-6-10, 七夕 2024-8-10,
    // 春节 2025-1-29; 清明 2024-4-4, 母亲节 2024-5-12, 父亲节 2024-6-16, 除夕 2025-1-28 (腊月廿九).
    const QString expected = QStringLiteral("3,清明节,-2,4,5,1,2000-4-4,2024-4-4\r\n"
                                            "3,劳动节,2000,5,1,1,2000-5-1,2024-5-1\r\n"
                                            "3,母亲节,-120,5,11,1,2000-5-14,2024-5-12\r\n"
                                            "3,端午节,2000,5,5,0,2000-6-6,2024-6-10\r\n"
                                            "3,父亲节,-130,6,18,1,2000-6-18,2024-6-16\r\n"
                                            "3,七夕,2000,7,7,0,2000-8-6,2024-8-10\r\n"
                                            "3,中秋节,2000,8,15,0,2000-9-12,2024-9-17\r\n"
                                            "3,国庆节,2000,10,1,1,2000-10-1,2024-10-1\r\n"
                                            "3,重阳节,2000,9,9,0,2000-10-6,2024-10-11\r\n"
                                            "3,元旦,2000,1,1,1,2000-1-1,2025-1-1\r\n"
                                            "3,除夕,-1,12,29,0,2000-2-4,2025-1-28\r\n"
                                            "3,春节,2000,1,1,0,2000-2-5,2025-1-29\r\n"
                                            "3,元宵节,2000,1,15,0,2000-2-19,2025-2-12\r\n"
                                            "3,情人节,2000,2,14,1,2000-2-14,2025-2-14\r\n");
    EXPECT_EQ(codec.Decode(readBytes(dataPath())), expected);
    // Day counts from 2024-3-1. 清明 on 2024-4-4 is 30 days to the end of March plus 4, giving 34.
    // 情人节 on 2025-2-14 is 365 days to 2025-3-1 less 15, giving 350.
    const int counts[] = {34, 61, 72, 101, 107, 162, 200, 214, 224, 306, 333, 334, 348, 350};
    for (int i = 0; i < 14; ++i) {
        // Keys are renumbered 1 to 14 by position after sorting, so each one matches the entry's
        // place in the file.
        EXPECT_EQ(records.CountdownItems().KeyAt(i), QString::number(i + 1));
        EXPECT_EQ(records.CountdownItems().ItemAt(i)->DayCount, counts[i]);
    }
}

TEST_F(DataFile, SaveThenLoadReproducesEveryField)
{
    Records records(dataPath(), m_clock);
    std::vector<std::shared_ptr<clsInfoDate>> entries;
    const auto add = [&](clsInfoDate r) { entries.push_back(std::make_shared<clsInfoDate>(std::move(r))); };
    // Next dates within 350 days of today, so that they are kept as they stand.
    add({QStringLiteral("生日🎂 €·"), 1, 1990, 4, 30, 0, D(1990, 5, 24), D(2024, 6, 5), 0});
    // A name with an ASCII comma, and out-of-range numbers such as year -5, month 13 and first
    // date 1-1-1, check that every field survives the round trip.
    add({QStringLiteral("a, b"), 7, -5, 13, 31, 2, D(1, 1, 1), D(2024, 3, 1), 0});
    add({QStringLiteral("ḿ"), 2, 2000, 2, 29, 1, D(2000, 2, 29), D(2025, 2, 14), 0});
    // Kind 10 is a count-up, so it loads into the other collection with its next date set from
    // GLDate.
    add({QStringLiteral("起"), 10, 2020, 1, 1, 1, D(2020, 1, 1), D(2030, 1, 1), 0});
    // AddEntries saves to the data file, so the second Records below reads what was written here.
    ASSERT_TRUE(records.AddEntries(entries));

    Records loaded(dataPath(), m_clock);
    ASSERT_TRUE(loaded.LoadData());
    // No backup, because the save dropped no line and no byte that was no text.
    EXPECT_FALSE(QFile::exists(backupPath()));
    ASSERT_EQ(loaded.CountdownItems().Count(), 3);
    ASSERT_EQ(loaded.CountUpItems().Count(), 1);
    for (int i = 0; i < 3; ++i) {
        // Both sorted by day count: the 2024-3-1 entry comes first.
        const clsInfoDate& a = *records.CountdownItems().ItemAt(i);
        const clsInfoDate& b = *loaded.CountdownItems().ItemAt(i);
        // The field separator cannot appear in a name, so the save writes it as a fullwidth comma
        // and the load returns it that way.
        const QString tip = QString(a.Tip).replace(u',', u'，');
        EXPECT_EQ(b.Tip, tip);
        ExpectSameDateFields(b, a);
    }
    const clsInfoDate& up = *loaded.CountUpItems().ItemAt(0);
    EXPECT_EQ(up.Tip, QStringLiteral("起"));
    EXPECT_EQ(up.GLDate, D(2020, 1, 1));
    EXPECT_EQ(up.NextGLDate, D(2020, 1, 1)); // count-ups store GLDate twice
}

// The pointers stay valid only while records holds the entries; the countdowns come first, then
// the count-ups.
std::vector<const clsInfoDate*> everyEntry(const Records& records)
{
    std::vector<const clsInfoDate*> all;
    for (const KeyedList<clsInfoDate>* c : {&records.CountdownItems(), &records.CountUpItems()}) {
        for (int i = 0; i < c->Count(); ++i)
            all.push_back(c->ItemAt(i).get());
    }
    return all;
}

// Year, month and day are taken from date and the kind 1 field is set. The next date is a 1970-1-1
// placeholder, which the add above replaces with a next date found from today.
std::shared_ptr<clsInfoDate> entry(const char* tip, int32_t type, Date date)
{
    return std::make_shared<clsInfoDate>(clsInfoDate{QString::fromUtf8(tip), type, int16_t(YearOf(date)),
                                                     int16_t(MonthOf(date)), int16_t(DayOf(date)), 1, date,
                                                     D(1970, 1, 1), 0});
}

TEST_F(DataFile, EntryOperationsKeepOrderKeysAndFileInStep)
{
    Records records(dataPath(), m_clock);
    const auto keys = [&](const KeyedList<clsInfoDate>& c) {
        QStringList out;
        for (int i = 0; i < c.Count(); ++i)
            out << c.KeyAt(i) + '=' + c.ItemAt(i)->Tip;
        return out.join(' ');
    };
    // The file lines the collections should produce: countdowns first, then count-ups, each in
    // collection order with CR LF endings.
    const QByteArray a = "1,a,2000,5,1,1,2000-5-1,2024-5-1\r\n";
    const QByteArray b = "3,b,2000,3,2,1,2000-3-2,2024-3-2\r\n";
    const QByteArray c = "10,c,2024,2,1,1,2024-2-1,2024-2-1\r\n";
    const QByteArray d = "10,d,2023,3,1,1,2023-3-1,2023-3-1\r\n";

    const auto eb = entry("b", 3, D(2000, 3, 2));
    ASSERT_TRUE(records.AddEntries({entry("a", 1, D(2000, 5, 1)), eb, entry("c", 10, D(2024, 2, 1))}));
    // From 2024-3-1, b's next date 2024-3-2 is 1 day away and a's 2024-5-1 is 61 days, so b takes
    // key 1.
    EXPECT_EQ(keys(records.CountdownItems()), "1=b 2=a"); // next dates found, nearest first
    EXPECT_EQ(keys(records.CountUpItems()), "1=c");
    EXPECT_EQ(readBytes(dataPath()), b + a + c);
    EXPECT_FALSE(records.DataDirty());

    // A change of kind moves the entry to the other collection.
    ASSERT_TRUE(records.ReplaceEntry(eb.get(), entry("d", 10, D(2023, 3, 1))));
    EXPECT_EQ(keys(records.CountdownItems()), "1=a");
    EXPECT_EQ(keys(records.CountUpItems()), "1=c 2=d");
    EXPECT_EQ(readBytes(dataPath()), a + c + d);

    // eb was already replaced and is in neither collection, so only a and c are removed; d is
    // renumbered to key 1.
    ASSERT_TRUE(records.RemoveEntries(
        {records.CountdownItems().ItemAt(0).get(), eb.get(), records.CountUpItems().ItemAt(0).get()}));
    EXPECT_EQ(keys(records.CountdownItems()), "");
    EXPECT_EQ(keys(records.CountUpItems()), "1=d");
    EXPECT_EQ(readBytes(dataPath()), d);
    EXPECT_FALSE(records.DataDirty());

    // A change that cannot be saved stays in the list and waits for the next save.
    ASSERT_TRUE(QFile::remove(dataPath()));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(Records::DataFileName()));
    Records refused(dataPath(), m_clock);
    QString loadError;
    ASSERT_FALSE(refused.LoadData(&loadError));
    QString error;
    // The add reports the load's own error and keeps the entry in memory as a change still waiting
    // to be saved.
    EXPECT_FALSE(refused.AddEntry(entry("e", 1, D(2000, 5, 1)), &error));
    EXPECT_EQ(error, loadError);
    EXPECT_EQ(keys(refused.CountdownItems()), "1=e");
    EXPECT_TRUE(refused.DataDirty());
}

TEST_F(DataFile, EmptyCollectionsSaveAnEmptyFile)
{
    // Every entry is removed and the save writes a zero-byte file, which loads back as empty
    // collections.
    writeBytes(dataPath(), fixture("lf_only.txt"));
    Records records(dataPath(), m_clock);
    ASSERT_TRUE(records.LoadData());
    ASSERT_TRUE(records.RemoveEntries(everyEntry(records)));
    EXPECT_EQ(QFileInfo(dataPath()).size(), 0);
    ASSERT_TRUE(records.LoadData());
    EXPECT_EQ(records.CountdownItems().Count(), 0);
}

TEST_F(DataFile, MissingFileIsCreatedEmpty)
{
    // A missing data file is created by LoadData when its folder exists.
    Records records(dataPath(), m_clock);
    ASSERT_TRUE(records.LoadData());
    EXPECT_TRUE(QFile::exists(dataPath()));
    EXPECT_EQ(records.CountdownItems().Count() + records.CountUpItems().Count(), 0);

    // The parent folders are not created, so the load fails and reports why.
    Records nowhere(m_dir.filePath("no/such/folder/" + Records::DataFileName()), m_clock);
    QString error;
    EXPECT_FALSE(nowhere.LoadData(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(DataFile, MissingFileIsSeededForTheWindowAndNeverWrittenByAReadOnlyLoad)
{
    // ReadData never creates the file; with nothing there it fails and reports an error.
    Records reader(dataPath(), m_clock);
    QString error;
    EXPECT_FALSE(reader.ReadData(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dataPath()));

    Records window(dataPath(), m_clock);
    // SeedIfMissing writes the seed in GBK with a final CR LF. A second call finds the file there
    // and leaves it alone.
    ASSERT_TRUE(window.SeedIfMissing());
    const QByteArray seeded = GbkText().Encode(QString(Records::SeedContent() + QStringLiteral("\r\n")));
    EXPECT_EQ(readBytes(dataPath()), seeded);
    writeBytes(dataPath(), fixture("lf_only.txt"));
    ASSERT_TRUE(window.SeedIfMissing()); // there already: left as it is
    EXPECT_EQ(readBytes(dataPath()), fixture("lf_only.txt"));

    // The seed's next dates are long past: a read refreshes them in memory only.
    writeBytes(dataPath(), seeded);
    // The same reader now succeeds. Its next dates are refreshed for 2024-3-1 in memory while the
    // bytes on disk stay as seeded.
    ASSERT_TRUE(reader.ReadData(&error)) << error.toStdString();
    EXPECT_EQ(reader.CountdownItems().Count(), 14);
    EXPECT_EQ(reader.CountUpItems().Count(), 0);
    EXPECT_EQ(reader.CountdownItems().ItemAt(0)->Tip, QStringLiteral("清明节"));
    // 清明 on 2024-4-4 is the nearest festival after 2024-3-1, so it comes first.
    EXPECT_EQ(reader.CountdownItems().ItemAt(0)->NextGLDate, D(2024, 4, 4));
    EXPECT_EQ(readBytes(dataPath()), seeded);

    // A link whose file is gone is no missing file: nothing is written through it.
    const QString target = m_dir.filePath("elsewhere/数据.txt");
    const QString linked = m_dir.filePath("linked.txt");
    // A link to a file in a folder that does not exist: SeedIfMissing reports success without
    // creating the target.
    ASSERT_TRUE(QFile::link(target, linked));
    Records viaLink(linked, m_clock);
    EXPECT_TRUE(viaLink.SeedIfMissing());
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(DataFile, FailedSaveReportsTheSystemTextAndLeavesTheOldFileWhole)
{
    const QByteArray original = fixture("lf_only.txt");
    // A name so long that no temporary file can be made beside it: this fails even for root.
    const QString longPath = m_dir.filePath(QString(250, u'n'));
    writeBytes(longPath, original);
    Records records(longPath, m_clock);
    ASSERT_TRUE(records.LoadData());
    QString error;
    EXPECT_FALSE(records.RemoveEntries(everyEntry(records), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(longPath), original);

    EXPECT_TRUE(records.DataDirty()); // the change still waits for a save
    // The entry is still pending, so SaveIfDirty tries again and fails again.
    EXPECT_FALSE(records.SaveIfDirty(&error));
    EXPECT_FALSE(records.DataDirty()); // cleared all the same, as after any save attempt
}

TEST_F(DataFile, ReadOnlyFolderFailsTheSaveAndKeepsTheFile)
{
    if (!permissionsBind())
        GTEST_SKIP() << "permissions do not keep this process out";
    const QByteArray original = fixture("lf_only.txt");
    writeBytes(dataPath(), original);
    Records records(dataPath(), m_clock);
    ASSERT_TRUE(records.LoadData());
    // Read and search only: the data file can still be read, but nothing new can be created in the
    // folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString error;
    EXPECT_FALSE(records.RemoveEntries(everyEntry(records), &error));
    EXPECT_FALSE(error.isEmpty());
    // Write permission is given back so the file can be read and the temporary folder removed at
    // the end.
    QFile::setPermissions(m_dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readBytes(dataPath()), original);
}

TEST_F(DataFile, UnreadableFileIsReportedAndNeverOverwritten)
{
    // A folder where the file should be is unreadable as a file, for root as well.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(Records::DataFileName()));
    Records records(dataPath(), m_clock);
    QString error;
    EXPECT_FALSE(records.LoadData(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(records.CountdownItems().Count() + records.CountUpItems().Count(), 0);
    // An entry can still be added in memory after the failed load.
    ASSERT_TRUE(records.ParseRecordLine(QStringLiteral("1,x,2000,5,1,1,2000-5-1,2024-5-1")));
    // Run twice: each save is refused with the load's error, not only the first one, so the folder
    // is never replaced by a file.
    for (int i = 0; i < 2; ++i) {
        QString saveError;
        EXPECT_FALSE(records.SaveData(&saveError));
        EXPECT_EQ(saveError, error);
    }

    if (!permissionsBind())
        return;
    const QString locked = m_dir.filePath("locked.txt");
    writeBytes(locked, fixture("lf_only.txt"));
    // Write-only, so the load cannot read the file; the save must then refuse rather than replace
    // it with an empty list.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    Records lockedRecords(locked, m_clock);
    EXPECT_FALSE(lockedRecords.LoadData(&error));
    EXPECT_FALSE(lockedRecords.SaveData());
    // Read permission is restored so the check below and the folder's cleanup can read the file.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readBytes(locked), fixture("lf_only.txt"));
}

#ifndef Q_OS_WIN // QFile::link makes a shortcut there, which is no link to the file system
TEST_F(DataFile, DanglingLinkIsUnreadableAndNeverWrittenThrough)
{
    const QString target = m_dir.filePath("elsewhere/数据.txt");
    // The link points into a folder that does not exist, so it dangles.
    ASSERT_TRUE(QFile::link(target, dataPath()));
    Records records(dataPath(), m_clock);
    QString error;
    EXPECT_FALSE(records.LoadData(&error));
    // The message is the program's own text for a missing file or folder.
    EXPECT_EQ(error, QStringLiteral("文件或文件夹不存在"));
    ASSERT_TRUE(records.ParseRecordLine(QStringLiteral("1,x,2000,5,1,1,2000-5-1,2024-5-1")));
    // The save is refused: neither the target nor its folder is created, and the link is not
    // replaced by a regular file.
    EXPECT_FALSE(records.SaveData());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(dataPath()).isSymLink());

    // A link to a file that is there is read and written through.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("elsewhere"));
    writeBytes(target, fixture("lf_only.txt"));
    Records linked(dataPath(), m_clock);
    ASSERT_TRUE(linked.LoadData(&error)) << error.toStdString();
    ASSERT_TRUE(linked.RemoveEntries(everyEntry(linked)));
    EXPECT_TRUE(QFileInfo(dataPath()).isSymLink());
    // The save went through the link: the link is still a link, and the target holds the bytes
    // read through it.
    EXPECT_EQ(QFileInfo(target).size(), readBytes(dataPath()).size());
}
#endif

TEST_F(DataFile, BackupIsMadeOnceAndNeverReplacesAnEarlierOne)
{
    // The earlier backup keeps its bytes, and the dropped lines go to the name with 1 in it.
    const QByteArray original = fixture("bad_lines.txt");
    writeBytes(dataPath(), original);
    writeBytes(backupPath(), "older backup");
    Records records(dataPath(), m_clock);
    ASSERT_TRUE(records.LoadData()); // a date was repaired and moved: the load saves
    EXPECT_EQ(readBytes(backupPath()), QByteArray("older backup"));
    EXPECT_EQ(readBytes(m_dir.filePath("数据.txt.1.bak")), original);
    // After that backup is deleted, a later save of the same load does not write it again; one
    // backup per load is enough.
    QFile::remove(m_dir.filePath("数据.txt.1.bak"));
    ASSERT_TRUE(records.SaveData());
    EXPECT_FALSE(QFile::exists(m_dir.filePath("数据.txt.1.bak"))); // the dropped lines are safe already

    // The same bytes again are kept already; other bytes take the next free name.
    writeBytes(dataPath(), original);
    writeBytes(m_dir.filePath("数据.txt.1.bak"), original);
    Records again(dataPath(), m_clock);
    ASSERT_TRUE(again.LoadData());
    EXPECT_FALSE(QFile::exists(m_dir.filePath("数据.txt.2.bak")));
    const QByteArray other = original + "x\r\n";
    writeBytes(dataPath(), other);
    Records third(dataPath(), m_clock);
    ASSERT_TRUE(third.LoadData());
    EXPECT_EQ(readBytes(m_dir.filePath("数据.txt.2.bak")), other);
    EXPECT_EQ(readBytes(backupPath()), QByteArray("older backup"));
}

TEST_F(DataFile, WhenEveryBackupNameIsTakenTheOldestGoes)
{
    // All names are dated within the last month, base plus i days. Name 4 is the only one set a
    // day before base.
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < Records::kBackupCount; ++i) {
        const QString path = m_dir.filePath(Records::BackupFileName(i));
        writeBytes(path, "backup " + QByteArray::number(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Name 4 is the oldest.
        ASSERT_TRUE(f.setFileTime(base.addDays(i == 4 ? -1 : i), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(Records::BackupFileName(9), QStringLiteral("数据.txt.9.bak"));
    writeBytes(dataPath(), fixture("bad_lines.txt"));
    Records records(dataPath(), m_clock);
    ASSERT_TRUE(records.LoadData());
    // Every name being taken is no error: the oldest one is overwritten and the load's save goes
    // ahead.
    EXPECT_TRUE(records.LoadSaveError().isEmpty());
    for (int i = 0; i < Records::kBackupCount; ++i) {
        EXPECT_EQ(readBytes(m_dir.filePath(Records::BackupFileName(i))),
                  i == 4 ? fixture("bad_lines.txt") : "backup " + QByteArray::number(i));
    }
}

TEST_F(DataFile, BackupPassesOverANameThatIsBlocked)
{
    const QByteArray original = fixture("bad_lines.txt");
    writeBytes(dataPath(), original);
    // A folder blocks name 0 and a read-only file holds name 1, so the backup must land at name 2
    // and leave both alone.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(Records::BackupFileName(0)));
    writeBytes(m_dir.filePath(Records::BackupFileName(1)), "protected");
    QFile::setPermissions(m_dir.filePath(Records::BackupFileName(1)), QFileDevice::ReadOwner);
    Records records(dataPath(), m_clock);
    ASSERT_TRUE(records.LoadData());
    EXPECT_TRUE(records.LoadSaveError().isEmpty()) << records.LoadSaveError().toStdString();
    EXPECT_EQ(readBytes(m_dir.filePath(Records::BackupFileName(2))), original);
    EXPECT_EQ(readBytes(m_dir.filePath(Records::BackupFileName(1))), QByteArray("protected"));
    EXPECT_NE(readBytes(dataPath()), original); // the save went ahead
}

TEST_F(DataFile, SaveIsRefusedWhileNoBackupCanBeWritten)
{
    const QByteArray original = fixture("bad_lines.txt");
    writeBytes(dataPath(), original);
    // Every backup name is a folder, so the skipped lines cannot be kept anywhere. The load
    // records an error and saves are refused.
    for (int i = 0; i < Records::kBackupCount; ++i)
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(Records::BackupFileName(i)));
    Records guarded(dataPath(), m_clock);
    ASSERT_TRUE(guarded.LoadData());
    EXPECT_FALSE(guarded.LoadSaveError().isEmpty());
    QString error;
    EXPECT_FALSE(guarded.SaveData(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(dataPath()), original);

    // Once a name is free again the same run saves.
    ASSERT_TRUE(QDir(m_dir.path()).rmdir(Records::BackupFileName(7)));
    EXPECT_TRUE(guarded.SaveData(&error)) << error.toStdString();
    EXPECT_EQ(readBytes(m_dir.filePath(Records::BackupFileName(7))), original);
}

// A save that writes a line other than it was read (a mended date that a count-up counts from) or drops
// it (a comment) keeps the file as loaded first.
TEST_F(DataFile, ARepairedDateOrACommentLineLeavesTheFileAsLoadedInABackup)
{
    // A backup is expected when the saved line loses what was read: a count-up start or first date
    // that had to be mended, or a comment that is dropped. A bad cached next date is simply
    // recomputed, so it needs none.
    const struct {
        const char* what;
        const char16_t* text;
        bool backup;
    } cases[] = {
        {"unreadable start of a count-up", u"10,认识,2020,3,1,1,2020-3-x,2020-3-1\r\n", true},
        {"unreadable first date", u"3,节,2000,5,1,1,坏,2024-5-1\r\n", true},
        {"a comment of one's own", u"# 我的备注\r\n3,节,2000,5,1,1,2000-5-1,2024-5-1\r\n", true},
        {"an unreadable cached next date alone", u"3,节,2000,5,1,1,2000-5-1,坏\r\n", false},
        {"nothing to mend", u"3,节,2000,5,1,1,2000-5-1,2024-5-1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Any earlier case's backup is removed so each case is judged on its own load.
        QFile::remove(backupPath());
        const QByteArray original = GbkText().Encode(QString::fromUtf16(c.text));
        writeBytes(dataPath(), original);
        Records records(dataPath(), m_clock);
        ASSERT_TRUE(records.LoadData());
        ASSERT_TRUE(records.SaveData());
        EXPECT_EQ(QFile::exists(backupPath()), c.backup);
        if (c.backup) {
            EXPECT_EQ(readBytes(backupPath()), original);
        }
    }
}

#ifndef Q_OS_WIN // file modes
// What the program writes beside the data file is no more readable than the file.
TEST_F(DataFile, FilesBesideTheDataFileTakeItsModeAndANewOneIsPrivate)
{
    // Gives the permission bits, including setuid, setgid and sticky, or 0 when stat fails.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // With umask 022 an ordinary new file would get mode 0644, so 0600 below shows the program
    // sets the mode itself. The old mask is restored at the end.
    const mode_t mask = ::umask(022);
    {
        Records fresh(dataPath(), m_clock);
        ASSERT_TRUE(fresh.LoadData());
        EXPECT_EQ(modeOf(dataPath()), 0600u);
        ASSERT_TRUE(fresh.ParseRecordLine(QStringLiteral("3,节,2000,5,1,1,2000-5-1,2024-5-1")));
        ASSERT_TRUE(fresh.SaveData());
        EXPECT_EQ(modeOf(dataPath()), 0600u);
    }
    QFile::remove(dataPath());
    const QString newFile = m_dir.filePath(QStringLiteral("new.txt"));
    // WriteFileWhole also makes a new file private, not only the data file.
    ASSERT_TRUE(WriteFileWhole(newFile, "x"));
    EXPECT_EQ(modeOf(newFile), 0600u);

    // For each mode, an existing file's mode survives the save and the backup gets the same mode.
    for (const mode_t mode : {0600u, 0640u, 0644u}) {
        SCOPED_TRACE(mode);
        for (int i = 0; i < Records::kBackupCount; ++i)
            QFile::remove(m_dir.filePath(Records::BackupFileName(i)));
        writeBytes(dataPath(), fixture("bad_lines.txt"));
        ASSERT_EQ(::chmod(QFile::encodeName(dataPath()).constData(), mode), 0);
        Records records(dataPath(), m_clock);
        ASSERT_TRUE(records.LoadData());
        ASSERT_TRUE(records.SaveData());
        EXPECT_EQ(modeOf(dataPath()), mode);
        ASSERT_TRUE(QFile::exists(backupPath()));
        EXPECT_EQ(modeOf(backupPath()), mode);
    }
    ::umask(mask);
}
#endif

TEST_F(DataFile, UndecodableBytesKeepTheirBackupAcrossRuns)
{
    // Run 1 keeps the bytes that were no text and writes U+FFFD in their place; run 2 reads that
    // U+FFFD as text and must not write a backup of run 1's output over the original.
    const QByteArray original = fixture("invalid_gbk.txt");
    writeBytes(dataPath(), original);
    // Each of the three runs moves the clock a year ahead, so every load refreshes next dates and
    // the save has something to write.
    for (int run = 0; run < 3; ++run) {
        m_clock.Set(D(2024 + run, 3, 1));
        Records records(dataPath(), m_clock);
        ASSERT_TRUE(records.LoadData());
        EXPECT_TRUE(records.LoadSaveError().isEmpty());
        ASSERT_TRUE(records.SaveData());
    }
    // After three runs the backup still holds the first original, and no second backup name was
    // taken.
    EXPECT_EQ(readBytes(backupPath()), original);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(Records::BackupFileName(1))));
    EXPECT_TRUE(readBytes(dataPath()).contains("\x84\x31\xA4\x37"));
}

TEST_F(DataFile, LineBreaksInANameAreWrittenAsBlanks)
{
    Records records(dataPath(), m_clock);
    // These names cover CR LF, LF and CR, Unicode line and paragraph separators, NEL, vertical
    // tab, form feed, and a comma followed by a trailing LF.
    const QString tips[] = {QStringLiteral("a\r\nb"), QStringLiteral("c\nd"), QStringLiteral("e\rf"),
                            QStringLiteral("g\u2028h\u2029i\u0085j\vk\fl"), QStringLiteral("m,n\n")};
    std::vector<std::shared_ptr<clsInfoDate>> entries;
    for (const QString& tip : tips)
        entries.push_back(std::make_shared<clsInfoDate>(
            clsInfoDate{tip, 1, 2000, 5, 1, 1, D(2000, 5, 1), D(2024, 5, 1), 0}));
    ASSERT_TRUE(records.AddEntries(entries));
    Records loaded(dataPath(), m_clock);
    ASSERT_TRUE(loaded.LoadData());
    EXPECT_FALSE(QFile::exists(backupPath())); // nothing skipped
    QStringList read;
    for (int i = 0; i < loaded.CountdownItems().Count(); ++i)
        read << loaded.CountdownItems().ItemAt(i)->Tip;
    // Each break character becomes one blank, so CR LF gives two, as in "a  b". The comma turns
    // fullwidth and the trailing LF becomes a trailing blank.
    EXPECT_EQ(read, (QStringList{"a  b", "c d", "e f", "g h i j k l", QStringLiteral("m，n ")}));
}

TEST_F(DataFile, LongLinesAndLargeFilesLoadWhole)
{
    GbkText codec;
    // A 2 MiB name, then a 1 MiB line with no fields that is dropped, then 50000 identical GBK
    // entries.
    QByteArray bytes = "3," + QByteArray(2 * 1024 * 1024, 'a') + ",2000,5,1,1,2000-5-1,2024-5-1\r\n";
    bytes += QByteArray(1024 * 1024, 'x') + "\r\n"; // one long line of no fields
    const QByteArray line = codec.Encode(QStringLiteral("1,王小明的生日,1990,4,30,0,1990-5-24,2024-6-5\r\n"));
    for (int i = 0; i < 50000; ++i)
        bytes += line;
    writeBytes(dataPath(), bytes);
    Records records(dataPath(), m_clock);
    ASSERT_TRUE(records.LoadData());
    // 50000 copies plus the long-named entry give 50001; the field-less line is skipped.
    ASSERT_EQ(records.CountdownItems().Count(), 50001);
    // The long entry's next date 2024-5-1 is 61 days away against 96 for the copies' 2024-6-5, so
    // it sorts first and takes key 1.
    EXPECT_EQ(records.CountdownItems().Item("1")->Tip.size(), 2 * 1024 * 1024);
    EXPECT_EQ(records.CountdownItems().Item("2")->Tip, QStringLiteral("王小明的生日"));
}

TEST_F(DataFile, LargeFilesGiveEveryLineWithAnyLineEndAndBytesThatAreNoTextAnywhere)
{
    GbkText codec;
    const QString names[] = {QStringLiteral("Anniversary"), QStringLiteral("妈妈的生日"),
                             QStringLiteral("小明生日🎂")};
    // The line ends cycle with i, so all three kinds appear throughout the file and each name
    // carries its index.
    const char* const ends[] = {"\r\n", "\n", "\r"};
    constexpr int kLines = 9000; // several hundred kilobytes
    QByteArray clean;
    for (int i = 0; i < kLines; ++i) {
        clean +=
            codec.Encode(QStringLiteral("1,%1%2,1990,4,30,1,1990-4-30,2024-4-30").arg(names[i % 3]).arg(i));
        clean += ends[i % 3];
    }
    // A lead byte with no trail at the very end, far past the first few hundred kilobytes.
    const QByteArray broken = clean + "\xA1";

    for (const bool isBroken : {false, true}) {
        const QByteArray& bytes = isBroken ? broken : clean;
        writeBytes(dataPath(), bytes);
        QFile::remove(backupPath());
        Records records(dataPath(), m_clock);
        ASSERT_TRUE(records.LoadData());
        // The lone trailing byte adds no entry, so both files give the same count.
        ASSERT_EQ(records.CountdownItems().Count(), kLines);
        QStringList wrong;
        for (int i = 0; i < kLines; ++i) {
            // One date for all: the order stays the order of the file.
            const QString tip = records.CountdownItems().ItemAt(i)->Tip;
            if (tip != names[i % 3] + QString::number(i))
                wrong << tip;
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.mid(0, 5).join(' ').toStdString();
        // The bytes that were no text go to the backup at the next save, and only then.
        ASSERT_TRUE(records.SaveData());
        EXPECT_EQ(QFile::exists(backupPath()), isBroken);
        if (isBroken) {
            EXPECT_EQ(readBytes(backupPath()), broken);
        }
    }
}

TEST_F(DataFile, TemporaryKeysAreFreshAndCollectionsFollowTheKind)
{
    Records records(dataPath(), m_clock);
    // Kind 10 maps to the count-ups; every other kind tried, 0 and -10 included, maps to the
    // countdowns.
    EXPECT_EQ(&records.CollectionFor(10), &records.CountUpItems());
    for (const int kind : {1, 2, 3, 7, 0, -10})
        EXPECT_EQ(&records.CollectionFor(kind), &records.CountdownItems());
    KeyedList<clsInfoDate> c;
    // Every new key must be accepted by Add even after the first item is removed every third
    // round, so a key taken from the count alone would not do.
    for (int i = 0; i < 20; ++i) {
        const QString key = records.NewTemporaryKey(c);
        EXPECT_TRUE(c.Add(key, std::make_shared<clsInfoDate>()));
        if (i % 3 == 0)
            c.Remove(c.KeyAt(0));
    }
}

} // namespace
} // namespace memvela
