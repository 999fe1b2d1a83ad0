// The CSV table: export form, the round trip, rows checked before any is filed, duplicates left out.
#include "exchange/CsvExchange.h"
#include "ExchangeFixture.h"
#include "records/GbkText.h"

#include <QStringDecoder>

namespace memvela {
namespace {

// Fixture for the CSV tests: it builds import tables by hand and flattens stored entries into
// strings that can be compared across two Records objects.
class Csv : public ExchangeFixture {
protected:
    static QByteArray table(const char* rows)
    {
        // Import tables start with a UTF-8 BOM and the six-column header, without the 重复 column
        // that export writes, so these tests also feed the older six-column form. Each row passed
        // in must end with its own CRLF.
        return QByteArray("\xEF\xBB\xBF类型,名称,年,月,日,历法\r\n") + rows;
    }
    std::vector<QString> entries() const { return entriesOf(m_records); }
    // Reads both the countdown and the count-up lists. Sorting afterwards means the comparison
    // ignores row order and which list an entry sits in. The GL and next GL dates are included, so
    // a round trip must also reproduce the computed dates.
    static std::vector<QString> entriesOf(const Records& records)
    {
        std::vector<QString> out;
        for (const KeyedList<clsInfoDate>* c : {&records.CountdownItems(), &records.CountUpItems()}) {
            for (int i = 0; i < c->Count(); ++i) {
                const clsInfoDate& r = *c->ItemAt(i);
                out.push_back(QStringLiteral("%1|%2|%3-%4-%5|%6|%7|%8")
                                  .arg(r.DateType)
                                  .arg(r.Tip)
                                  .arg(r.tYear)
                                  .arg(r.tMonth)
                                  .arg(r.tDay)
                                  .arg(r.isGL)
                                  .arg(QString::fromStdString(FormatDate(r.GLDate)))
                                  .arg(QString::fromStdString(FormatDate(r.NextGLDate))));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(Csv, ExportWritesBomHeaderKindsCalendarsAndQuotes)
{
    // The added entries map to these rows: kinds 1, 2, 3 and 10 are written as 生日, 纪念日, 节日 and
    // 正数日, and calendar values 0, 1 and 2 are written as 农历, 公历 and 农历闰月.
    add(1, QStringLiteral("奶奶生日"), 1940, 8, 1, 0);
    // Commas and quotes as a hand-edited file or an import can bring them.
    add(2, QStringLiteral("x"), 2010, 5, 20, 1).Tip = QStringLiteral("说 \"好\",结婚");
    // The calendar value 2 is a leap month; 2020 has a leap fourth lunar month, so the date
    // exists.
    add(3, QStringLiteral("浴佛节"), 2020, 4, 8, 2);
    add(10, QStringLiteral("Memvela诞生"), 2013, 2, 26, 1);

    const QByteArray csv = ExportCsv(m_records);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    // One header, four rows, and an empty string after the final CRLF make six parts.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("类型,名称,年,月,日,历法,重复"));
    // The count-up row is pinned to the last position, while the order of the three countdown rows
    // is not fixed, so they are only checked for presence.
    EXPECT_EQ(lines[4], QStringLiteral("正数日,Memvela诞生,2013,2,26,公历,每年"));
    EXPECT_EQ(lines[5], QString());
    // The name with a comma and quotes must be wrapped in quotes, with each inner quote doubled.
    for (const char16_t* row :
         {u"生日,奶奶生日,1940,8,1,农历,每年", u"纪念日,\"说 \"\"好\"\",结婚\",2010,5,20,公历,每年",
          u"节日,浴佛节,2020,4,8,农历闰月,每年"})
        EXPECT_TRUE(lines.contains(QString::fromUtf16(row))) << QString::fromUtf16(row).toStdString();
}

TEST_F(Csv, RoundTripGivesTheSameEntries)
{
    add(1, QStringLiteral("奶奶生日"), 1940, 8, 1, 0);
    add(1, QStringLiteral("小明"), 2000, 2, 29, 1);
    // The full-width comma and the ideographic space are ordinary text, not separators.
    add(2, QStringLiteral("说 \"好\"，结婚\u3000纪念"), 2010, 5, 20, 1);
    add(3, QStringLiteral("浴佛节"), 2020, 4, 8, 2);
    // Lunar 12-30 in 2023 exists; the bad-row test shows the same day failing in 2024.
    add(3, QStringLiteral("除夕"), 2023, 12, 30, 0);
    add(7, QStringLiteral("别的倒数"), 2030, 1, 1, 1);
    add(10, QStringLiteral("Memvela诞生"), 2013, 2, 26, 1);
    // Leading and trailing spaces must survive the round trip unchanged.
    add(10, QStringLiteral(" 前后有空格 "), 1985, 6, 6, 0);
    const auto before = entries();
    const QByteArray csv = ExportCsv(m_records);

    // This is a fresh, empty target, so all eight rows count as added and none count as
    // duplicates.
    Records other(path(QStringLiteral("other.txt")), m_clock);
    const ImportResult result = ImportCsv(other, csv);
    EXPECT_TRUE(result.ok) << DescribeImport(result).toStdString();
    EXPECT_EQ(result.added, 8);
    EXPECT_EQ(entriesOf(other), before);

    // Saved once, and the saved file loads back to the same entries.
    Records reloaded(path(QStringLiteral("other.txt")), m_clock);
    ASSERT_TRUE(reloaded.LoadData());
    // Reloading the target's file proves the import saved it: six countdown entries and two
    // count-up entries, the ones of kind 10.
    EXPECT_EQ(reloaded.CountdownItems().Count(), 6);
    EXPECT_EQ(reloaded.CountUpItems().Count(), 2);
}

// A spreadsheet would run a name that starts with = + - @ as a formula, quoted or not.
TEST_F(Csv, FormulaLikeNamesGoOutBehindAnApostropheAndComeBackExactly)
{
    // Each name is paired with the cell export must write. An apostrophe is added before a leading
    // = + - or @, even when apostrophes already come first. A name with a leading apostrophe but
    // no formula character after it, or with = only in the middle, is written unchanged.
    const struct {
        const char16_t* name;
        const char16_t* cell;
    } cases[] = {
        {u"=HYPERLINK(\"http://x\";\"y\")", u"'=HYPERLINK(\"http://x\";\"y\")"},
        {u"+1", u"'+1"},
        {u"-2+3", u"'-2+3"},
        {u"@SUM(A1)", u"'@SUM(A1)"},
        {u"'=已有撇号", u"''=已有撇号"},
        {u"''@两个", u"'''@两个"},
        {u"'普通撇号", u"'普通撇号"},
        {u"a=b", u"a=b"},
    };
    // Every entry shares kind and day, so distinct years keep them from being left out as
    // duplicates.
    int year = 1950;
    for (const auto& c : cases)
        add(1, QString::fromUtf16(c.name), year++, 1, 1, 1);
    const auto before = entries();
    const QByteArray csv = ExportCsv(m_records);
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    for (const auto& c : cases) {
        const QString cell = QString::fromUtf16(c.cell);
        // A cell holding quotes is written inside quotes with the quotes doubled, so both the bare
        // form and the quoted form are accepted.
        QString quoted = cell;
        quoted.replace(u'"', QStringLiteral("\"\""));
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(QStringLiteral("生日,") + cell + u',') ||
                   line.startsWith(QStringLiteral("生日,\"") + quoted + QStringLiteral("\","));
        });
        EXPECT_TRUE(found) << cell.toStdString() << "\n" << lines.join(u'\n').toStdString();
    }

    Records other(path(QStringLiteral("other.txt")), m_clock);
    const ImportResult result = ImportCsv(other, csv);
    ASSERT_TRUE(result.ok) << DescribeImport(result).toStdString();
    // Matching the original names shows import removes exactly the one apostrophe that export
    // added.
    EXPECT_EQ(entriesOf(other), before);
}

TEST_F(Csv, AnyBadRowImportsNothingAndEachIsNamedByItsLine)
{
    add(3, QStringLiteral("已有"), 2000, 1, 1, 1);
    // With the data file gone, any save during the failed import would recreate it.
    ASSERT_TRUE(QFile::remove(dataPath())); // so that any save shows
    const QByteArray bad = table("生日,好的,1990,1,1,公历\r\n"
                                 "生日,二月三十,1990,2,30,公历\r\n"      // line 3
                                 "纪念日,太远,2101,1,1,公历\r\n"         // line 4
                                 "节日,\"跨\r\n两行\",1990,1,1,公历\r\n" // lines 5-6, good
                                 "生日,农历无三十,2024,12,30,农历\r\n"   // line 7
                                 "周年,不明,1990,1,1,公历\r\n"           // line 8
                                 "生日,没闰月,2021,4,8,农历闰月\r\n"     // line 9
                                 "\r\n"                                  // blank, ignored
                                 "生日,少一栏,1990,1,1\r\n"              // line 11
                                 "生日,x,一九九〇,1,1,公历\r\n"          // line 12
                                 "生日,\"未闭合,1990,1,1,公历\r\n");     // line 13..
    const ImportResult result = ImportCsv(m_records, bad);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(m_records.CountdownItems().Count(), 1);
    EXPECT_FALSE(QFile::exists(dataPath())) << "nothing may be saved";
    const QString text = result.problems.join(u'\n');
    // Every bad line is reported by its own number, counted in physical lines, so the two-line
    // field shifts every later number by one.
    for (int line : {3, 4, 7, 8, 9, 11, 12, 13})
        EXPECT_TRUE(text.contains(QStringLiteral("第%1行").arg(line))) << line << " " << text.toStdString();
    for (int line : {2, 5, 6, 10})
        EXPECT_FALSE(text.contains(QStringLiteral("第%1行").arg(line))) << line << " " << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("日期不存在!")));
    EXPECT_TRUE(text.contains(QStringLiteral("年份不能超过2100年")));
}

TEST_F(Csv, HeaderIsRequired)
{
    for (const QByteArray& file : {QByteArray(), QByteArray("生日,好的,1990,1,1,公历\r\n")}) {
        const ImportResult result = ImportCsv(m_records, file);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.problems.join(u'\n').contains(QStringLiteral("第1行：表头")))
            << file.toStdString();
    }
}

TEST_F(Csv, GoodFileIsFiledInOrderOnceAndLeavesDuplicatesOut)
{
    add(1, QStringLiteral("奶奶生日"), 1940, 8, 1, 0);
    // Kinds with the editor's spacing, padded rows, LF line ends and no BOM, as spreadsheets vary.
    const QByteArray csv = QByteArray("类型,名称,年,月,日,历法\n"
                                      "生日,奶奶生日,1940,8,1,农历\n"       // there already
                                      "生　日,小明生日,2020,12,14,公历,,\n" // tomorrow
                                      "节日,元旦,2000,1,1,公历\n"
                                      "节日,元旦,2000,1,1,公历\n"   // twice in the file
                                      "节日,元旦,2000,1,1,农历\n"); // another calendar
    const ImportResult result = ImportCsv(m_records, csv);
    EXPECT_TRUE(result.ok) << DescribeImport(result).toStdString();
    // The three added rows are 小明生日 and the 公历 and 农历 元旦. The two duplicates are 奶奶生日, already
    // stored, and the repeated 公历 元旦 row.
    EXPECT_EQ(result.added, 3);
    EXPECT_EQ(result.duplicates, 2);
    ASSERT_EQ(m_records.CountdownItems().Count(), 4);
    // The list is kept in ascending DayCount order, as the loop below checks. 小明生日 is one day
    // away, next on 2026-12-14, so it comes first.
    EXPECT_EQ(m_records.CountdownItems().KeyAt(0), QStringLiteral("1"));
    EXPECT_EQ(m_records.CountdownItems().ItemAt(0)->Tip, QStringLiteral("小明生日"));
    EXPECT_EQ(m_records.CountdownItems().ItemAt(0)->DayCount, 1);
    EXPECT_EQ(m_records.CountdownItems().ItemAt(0)->NextGLDate, D(2026, 12, 14));
    for (int i = 1; i < 4; ++i)
        EXPECT_LE(m_records.CountdownItems().ItemAt(i - 1)->DayCount,
                  m_records.CountdownItems().ItemAt(i)->DayCount);
    EXPECT_TRUE(QFile::exists(dataPath()));
    EXPECT_EQ(DescribeImport(result), QStringLiteral("导入 3 项\n已有 2 项，未重复导入"));

    // The same file again adds nothing and leaves the data file as it is.
    const QByteArray saved = readAll(dataPath());
    // All five data rows now match stored entries, including the row repeated within the file.
    // With nothing added, the data file keeps its exact bytes.
    const ImportResult again = ImportCsv(m_records, csv);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.duplicates, 5);
    EXPECT_EQ(readAll(dataPath()), saved);
}

TEST_F(Csv, AnsiTableFromAChineseSpreadsheetIsRead)
{
    // The table has no BOM and is not UTF-8, so the importer must fall back to reading it as GBK
    // to recover the name.
    const QByteArray gbk =
        GbkText().Encode(QStringLiteral("类型,名称,年,月,日,历法\r\n生日,张三生日,1990,3,4,公历\r\n"));
    const ImportResult result = ImportCsv(m_records, gbk);
    EXPECT_TRUE(result.ok) << DescribeImport(result).toStdString();
    ASSERT_EQ(m_records.CountdownItems().Count(), 1);
    EXPECT_EQ(m_records.CountdownItems().ItemAt(0)->Tip, QStringLiteral("张三生日"));
}

} // namespace
} // namespace memvela
