// A line read from its bytes: the same entry, repairs and skips as the reading of its decoded text, or
// handed to that reading; the records a load so reads outlive the list that read them.
#include "mock/MockClock.h"
#include "records/DataLine.h"
#include "records/Records.h"
#include "records/RecordsTestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace memvela {
namespace {

// Turns a read result into its name so that a failed EXPECT_STREQ prints words rather than a
// number; any value outside the listed cases gives "?".
const char* readName(DataLineRead r)
{
    switch (r) {
    case DataLineRead::Record:
        return "Record";
    case DataLineRead::Repaired:
        return "Repaired";
    case DataLineRead::Comment:
        return "Comment";
    case DataLineRead::Empty:
        return "Empty";
    case DataLineRead::Skipped:
        return "Skipped";
    case DataLineRead::AsText:
        return "AsText";
    }
    return "?";
}

// Checks every case twice: the byte reading must give the expected result, and unless it hands the
// line on as text, decoding the same bytes and filing them through Records::ParseRecordLine must
// keep or drop the line the same way and give the same entry.
TEST(DataLine, ReadsAsTheTextReadingDoesOrHandsTheLineToIt)
{
    // One input line as raw bytes, with the result ReadDataLine should give for it.
    struct Case {
        QByteArray bytes;
        DataLineRead read;
    };
    // Encodes through GbkText so that lines with Chinese text or full-width digits reach the
    // reader as the bytes the data file would hold.
    const auto gbk = [](const QString& text) { return GbkText().Encode(text); };
    const Case cases[] = {
        {gbk(QStringLiteral("1,妈妈生日,1960,3,4,0,1960-3-31,2027-4-1")), DataLineRead::Record},
        {gbk(QStringLiteral("2,结婚🎂,2010,12,15,2,2010-12-15,2026-12-15")), DataLineRead::Record},
        {gbk(QStringLiteral("-7,,-1,12,29,0,2000-02-04,2000-2-4")), DataLineRead::Record},
        {"10,a,2026,12,1,1,2026-12-1,no date", DataLineRead::Record}, // the eighth is only a cache
        {"01,a,2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::Repaired},
        {"1,a,-0,1,1,1,2000-1-1,2000-1-1", DataLineRead::Repaired},
        {"1,a,2000,1,1,1,2000-2-30,2000-1-1", DataLineRead::Repaired},
        {"1,a,2000,1,1,1,2000-1-1-1234567890123456789012345,2000-1-1", DataLineRead::Repaired},
        {"", DataLineRead::Empty},
        {"# a comment, with commas", DataLineRead::Comment},
        {"1,a,2000", DataLineRead::Skipped},
        {"1,a,2000,1,1,1,2000-1-1,2000-1-1,", DataLineRead::Skipped},
        {"1,a,40000,1,1,1,2000-1-1,2000-1-1", DataLineRead::Skipped},
        {"1,a,0,1,1,1,no date,2000-1-1", DataLineRead::Skipped},
        {"x,a,2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::AsText},
        {"1,a,1990.6,1,1,1,no date,2000-1-1", DataLineRead::AsText},
        {"1,a,2000, 1,1,1,2000-1-1,2000-1-1", DataLineRead::AsText},
        {"1234567890,a,2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::AsText},
        {gbk(QStringLiteral("1,a,２０００,1,1,1,2000-1-1,2000-1-1")), DataLineRead::AsText},
        {gbk(QStringLiteral("# 注释")), DataLineRead::AsText},
        {gbk(QStringLiteral("1,名,2000")), DataLineRead::AsText},
        {"1,\x81,2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::AsText}, // no whole text
        {"1,a\x81,40000,1,1,1,2000-1-1,2000-1-1", DataLineRead::AsText},
        // At the edges of the plain line: sizes, ranges, zeros and days that exist or not.
        {"123456789,a,2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::Record},
        {"-12345678,a,2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::Record},
        {"-123456789,a,2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::AsText},
        {"0,a,-32768,32767,0,-5,2000-1-1,2000-1-1", DataLineRead::Record},
        {"1,a,32768,1,1,1,2000-1-1,2000-1-1", DataLineRead::Skipped},
        {"1,a,2000,1,-32769,1,2000-1-1,2000-1-1", DataLineRead::Skipped},
        {"1,a,2000,1,1,-0,2000-1-1,2000-1-1", DataLineRead::Repaired},
        {"1,a,2000,01,1,1,2000-1-1,2000-1-1", DataLineRead::Repaired},
        {"1,a,2000,1,1,1,2000-02-04,02000-002-0004", DataLineRead::Record},
        {"1,a,2000,1,1,1,10000-1-1,2000-1-1", DataLineRead::Repaired},
        {"1,a,2000,1,1,1,0-1-1,2000-1-1", DataLineRead::Repaired},
        {"1,a,2000,1,1,1,2000-2-29,2000-1-1", DataLineRead::Record},
        {"1,a,999,12,31,1,999-12-31,2000-12-31", DataLineRead::Record},
        {"1,a,1900,1,1,1,1900-2-29,2000-1-1", DataLineRead::Repaired},
        {"1,a,2000,1,1,1,2000-4-31,2000-1-1", DataLineRead::Repaired},
        {"1,a,2000,1,1,1,2000-13-1,2000-1-1", DataLineRead::Repaired},
        {"1,a,2000,1,1,1,2000-1-1,2001-2-29", DataLineRead::Record},
        {"1,a,2000,1,1,1,2000-1-1,2000-1-1 ", DataLineRead::Record},
        {"1,a,2000,1,1,1,2000-1-1,2000-1-", DataLineRead::Record},
        {"1,a,2000,1,1,1,2000-1-1,", DataLineRead::Record},
        {"1,a,2000,1,1,1,2000-1-1-,2000-1-1", DataLineRead::Repaired},
        {"1,,2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::Record},
        {"1,a,2000,1,1,1,2000-1-1", DataLineRead::Skipped},
        {"1,a,,1,1,1,2000-1-1,2000-1-1", DataLineRead::AsText},
        {"-,a,2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::AsText},
        {"--5,a,2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::AsText},
        {"5,a,-110,5,-0,1,2000-1-1,2000-1-1", DataLineRead::Repaired},
        {"5,a,-3,12,31,1,2000-1-1,2000-1-1", DataLineRead::Record},
        {"12345678,a,2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::Record},
        {"7,a,2000,1,1,1,2000-1-1,2000-1-1\r", DataLineRead::Record},
        {"1,a,2000,1,1,1,+2000-1-1,2000-1-1", DataLineRead::Repaired},
        {"1,a,2000,1,1,1,2000-1-1,2000-1-1,", DataLineRead::Skipped},
        {"1," + QByteArray(300, 'n') + ",2000,1,1,1,2000-1-1,2000-1-1", DataLineRead::Record},
        {gbk(QStringLiteral("3,") + QString(200, QChar(u'长')) + QStringLiteral(",0,8,15,0,2000-9-12,2027-9-15")),
         DataLineRead::Record},
    };
    // A fixed today, so that any date the text reading works out comes out the same on every run.
    const MockClock clock(*MakeDate(2026, 12, 13));
    // One TextBlocks shared by all passes, so names from many lines are stored side by side in its
    // blocks.
    TextBlocks blocks;
    // Builds a list holding each case twice, first with no blocks and then with the shared blocks,
    // so both ways of storing a name meet the same checks.
    for (const auto& [c, names] : [&] {
             std::vector<std::pair<Case, TextBlocks*>> both; // each name a string of its own, or in a block
             for (const Case& c : cases)
                 both.insert(both.end(), {{c, nullptr}, {c, &blocks}});
             return both;
         }()) {
        // On failure, gtest prints the bytes of the line being read.
        SCOPED_TRACE(c.bytes.toStdString());
        // A new codec and record on each pass, so nothing read for the previous line carries over.
        GbkText codec;
        clsInfoDate record;
        const DataLineRead read = ReadDataLine(c.bytes, codec, record, names);
        EXPECT_STREQ(readName(read), readName(c.read));
        // For AsText the byte reading gives no entry of its own, so there is nothing to compare
        // with the text reading.
        if (read == DataLineRead::AsText)
            continue;
        // A new Records for each line, so the entry this line files is the only one in its
        // collection and sits at index 0.
        Records text(QStringLiteral("unused"), clock);
        const bool filed = text.ParseRecordLine(GbkText().Decode(c.bytes));
        // Only Record and Repaired file an entry. Empty, Comment and Skipped must also leave the
        // text reading with nothing filed.
        EXPECT_EQ(filed, read == DataLineRead::Record || read == DataLineRead::Repaired);
        if (!filed)
            continue;
        // Looks the entry up by the DateType the byte reading gave, so a wrong type would show up
        // here as a different collection.
        const clsInfoDate& expected = *text.CollectionFor(record.DateType).ItemAt(0);
        EXPECT_EQ(record.Tip, expected.Tip);
        ExpectSameDateFields(record, expected);
    }
}

TEST(DataLine, RecordsHeldOutliveEveryLoadAndTheListThatReadThem)
{
    // More lines than one block of records holds: the first and the last block are held on to.
    QTemporaryDir dir;
    const QString path = dir.filePath(Records::DataFileName());
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("1,名字%1,2000,1,1,1,2000-1-1,2027-1-1\r\n").arg(i);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray bytes = GbkText().Encode(text);
    // A short write would leave fewer than 3000 lines and break the count check below.
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const MockClock clock(*MakeDate(2026, 12, 13));
    auto records = std::make_unique<Records>(path, clock);
    ASSERT_TRUE(records->ReadData());
    ASSERT_EQ(records->CountdownItems().Count(), 3000);
    // These shared_ptrs are the only references kept outside the Records object through the
    // removal, the reload and its destruction.
    const std::shared_ptr<clsInfoDate> first = records->CountdownItems().ItemAt(0);
    const std::shared_ptr<clsInfoDate> last = records->CountdownItems().ItemAt(2999);
    const QString firstTip = first->Tip;
    const QString lastTip = last->Tip;
    // RemoveEntries takes plain pointers to pick out which entries to remove. They are collected
    // while the list still owns them.
    std::vector<const clsInfoDate*> all;
    for (int i = 0; i < 3000; ++i)
        all.push_back(records->CountdownItems().ItemAt(i).get());
    ASSERT_TRUE(records->RemoveEntries(all));
    // Reading again rebuilds the list from the file, so the first load's entries are no longer
    // held by the list.
    ASSERT_TRUE(records->ReadData());
    // Destroys the Records object, leaving first and last held only by this test.
    records.reset();
    EXPECT_EQ(first->Tip, firstTip);
    EXPECT_EQ(last->Tip, lastTip);
    // Appending must change only this record's tip and must succeed after everything that read it
    // is gone.
    first->Tip += QStringLiteral("改"); // still the record's own memory
    EXPECT_EQ(first->Tip, firstTip + QStringLiteral("改"));
}

TEST(DataLine, NamesKeptInBlocksAreStringsOfTheirOwn)
{
    // Enough names for several blocks; a few are kept past the blocks' filler, and changed.
    std::vector<QString> kept;
    std::vector<QString> expected;
    {
        TextBlocks blocks;
        for (int i = 0; i < 5000; ++i) {
            const QString text = QStringLiteral("名字%1").arg(i);
            // Room returns space for text.size() UTF-16 units, and Take then wraps exactly that
            // many as a QString.
            char16_t* const at = blocks.Room(text.size());
            std::copy_n(text.utf16(), text.size(), at);
            const QString name = blocks.Take(at, text.size());
            // Keeps six names: indices 0, 1000, 2000, 3000, 4000 and the last one, 4999, so they
            // come from several blocks.
            if (i % 1000 == 0 || i == 4999) {
                kept.push_back(name);
                expected.push_back(text);
            }
        }
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i], expected[i]);
        // Reads one unit past the end, which must be the terminating zero a QString keeps.
        EXPECT_EQ(kept[i].utf16()[kept[i].size()], 0) << "zero after the text, as every QString has";
    }
    // Changing kept[0] afterwards must leave this copy as it was.
    const QString copy = kept[0];
    kept[0] += QStringLiteral("改");
    kept[1].prepend(u'旧');
    EXPECT_EQ(copy, expected[0]);
    EXPECT_EQ(kept[0], expected[0] + QStringLiteral("改"));
    EXPECT_EQ(kept[1], u'旧' + expected[1]);
    // The last holder of a block grows in it; the other names are untouched.
    kept.back() += QString(40000, u'长');
    EXPECT_EQ(kept.back(), expected.back() + QString(40000, u'长'));
    // Checks indices 2 to 4, the names changed neither above nor by the growth of the last one.
    for (size_t i = 2; i + 1 < kept.size(); ++i)
        EXPECT_EQ(kept[i], expected[i]);
}

} // namespace
} // namespace memvela
