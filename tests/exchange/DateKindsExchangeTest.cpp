// One-time entries, dates without a year and festivals by rule through every exchange: the CSV table
// both ways (old six-column tables too), vCard dates without a year, and the iCalendar export read back
// by python3-icalendar.
#include "exchange/CsvExchange.h"
#include "exchange/IcsExport.h"
#include "exchange/VcardImport.h"
#include "records/DateRule.h"
#include "records/EntryIdentity.h"
#include "records/ListText.h"

#include "ExchangeFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace memvela {
namespace {

// Fixture for the date kinds. Entries are filed from data-file lines rather than through import,
// so the exchange code under test is the only thing reading them back.
class DateKindsExchange : public ExchangeFixture {
protected:
    // Files a data-file line as it stands.
    void addLine(const char* line)
    {
        // A scratch Records parses the line. A copy of the parsed entry is then added to
        // m_records. The assertions return only from this helper.
        Records parser(path(QStringLiteral("parse.txt")), m_clock);
        ASSERT_TRUE(parser.ParseRecordLine(QString::fromUtf8(line))) << line;
        // The parsed entry lands in the count-up list only when the countdown list is empty.
        const auto& c = parser.CountdownItems().Count() ? parser.CountdownItems() : parser.CountUpItems();
        ASSERT_TRUE(m_records.AddEntry(std::make_shared<clsInfoDate>(*c.ItemAt(0))));
    }
    // Each entry is compared by EntryKey plus its stored GL date, sorted so the list order does
    // not matter.
    static QStringList entriesOf(const Records& records)
    {
        QStringList out;
        for (const KeyedList<clsInfoDate>* c : {&records.CountdownItems(), &records.CountUpItems()})
            for (int i = 0; i < c->Count(); ++i)
                out << EntryKey(*c->ItemAt(i)) + u'|' +
                           QString::fromStdString(FormatDate(c->ItemAt(i)->GLDate));
        out.sort();
        return out;
    }
    // The default header has the seven columns export writes. These tables carry no BOM.
    static QByteArray table(const char* rows, const char* header = "类型,名称,年,月,日,历法,重复")
    {
        return QByteArray(header) + "\r\n" + rows;
    }
};

// Year 0 means no year. A negative year goes with a festival rule, as the pairs in
// CsvRowsOldAndNew show: -1 for 除夕, -2 for a solar term, and -120 or -130 for an nth Sunday.
const char* const kLines[] = {
    "103,高考,2027,6,7,1,2027-6-7,2027-6-7",
    "101,满月酒,2026,1,1,0,2026-2-17,2026-2-17",
    "1,小明生日,0,4,12,1,2000-4-12,2000-4-12",
    "1,外婆生日,0,8,15,0,2000-9-12,2000-9-12",
    "2,结婚纪念日,0,2,29,1,2000-2-29,2000-2-29",
    "3,除夕,-1,12,29,0,2000-2-4,2000-2-4",
    "3,清明节,-2,4,5,1,2000-4-4,2000-4-4",
    "3,母亲节,-120,5,11,1,2000-5-14,2000-5-14",
    "3,最后一个周一,-151,5,28,1,2000-5-29,2000-5-29",
    "3,手写的清明,-2,4,4,1,2000-4-4,2000-4-4", // a day other than the term's usual one comes back too
    "107,别的一次,2030,1,1,1,2030-1-1,2030-1-1",
    "10,在一起,2020,5,20,1,2020-5-20,2020-5-20",
};

TEST_F(DateKindsExchange, CsvRoundTripGivesEveryEntryBackExactly)
{
    for (const char* line : kLines)
        addLine(line);
    const QByteArray csv = ExportCsv(m_records);
    const QStringList rows = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    // Yearless entries export an empty year. Festivals by rule write the rule's name in the
    // calendar column. Kind 103 goes out as 节日 with 仅一次. Kind 107 goes out as its bare number with
    // 每年.
    for (const char16_t* row : {u"节日,高考,2027,6,7,公历,仅一次", u"生日,小明生日,,4,12,公历,每年",
                                u"生日,外婆生日,,8,15,农历,每年", u"节日,除夕,,12,29,腊月最后一天,每年",
                                u"节日,清明节,,4,5,清明,每年", u"节日,母亲节,,5,11,5月第二个星期日,每年",
                                u"107,别的一次,2030,1,1,公历,每年"})
        EXPECT_TRUE(rows.contains(QString::fromUtf16(row))) << QString::fromUtf16(row).toStdString() << "\n"
                                                            << rows.join(u'\n').toStdString();

    Records other(path(QStringLiteral("other.txt")), m_clock);
    const ImportResult result = ImportCsv(other, csv);
    ASSERT_TRUE(result.ok) << DescribeImport(result).toStdString();
    EXPECT_EQ(result.added, int(std::size(kLines)));
    EXPECT_EQ(entriesOf(other), entriesOf(m_records));
    // Imported again: every one is there already.
    EXPECT_EQ(ImportCsv(other, csv).duplicates, int(std::size(kLines)));
}

TEST_F(DateKindsExchange, CsvRowsOldAndNew)
{
    // Rows with no repeat column, or an empty one, file a yearly entry. A rule given with empty
    // month and day fills them in, as 冬至 becomes 12-22 with year -2. Under 6月第三个星期日, the given day
    // 1 is stored as 18. Each failing case lists a part of its message.
    struct Case {
        QByteArray csv;
        const char* entry; // kind,year,month,day,calendar of the one entry filed, or a part of the problem
        bool ok;
    } cases[] = {
        {table("生日,a,1990,1,2,公历\r\n", "类型,名称,年,月,日,历法"), "1,1990,1,2,1", true},
        {table("生日,a,1990,1,2,公历\r\n"), "1,1990,1,2,1", true},
        {table("生日,a,1990,1,2,公历,\r\n"), "1,1990,1,2,1", true},
        {table("纪念日,a,2027,6,7,公历,仅一次\r\n"), "102,2027,6,7,1", true},
        {table("生日,a,,4,12,农历,每年\r\n"), "1,0,4,12,0", true},
        {table("节日,a,,,,冬至,每年\r\n"), "3,-2,12,22,1", true},
        {table("节日,a,,,,除夕,\r\n"), "3,-1,12,29,0", true},
        {table("节日,a,,6,1,6月第三个星期日,\r\n"), "3,-130,6,18,1", true}, // the day fits no such Sunday
        {table("生日,a,,4,12,农历\r\n", "类型,名称,年,月,日,历法"), "1,0,4,12,0", true},
        {table("生日,a,1990,1,2,公历,,\r\n", "类型,名称,年,月,日,历法,,"), "1,1990,1,2,1", true}, // padded
        {table("纪念日,a,,6,7,公历,仅一次\r\n"), "仅一次的日子需要年份", false},
        {table("正数日,a,2020,6,7,公历,仅一次\r\n"), "正数日不能仅一次", false},
        {table("正数日,a,,6,7,公历,每年\r\n"), "日期不存在", false},
        {table("生日,a,,2,30,公历,每年\r\n"), "日期不存在", false},
        {table("生日,a,1990,1,2,公历,每月\r\n"), "重复“每月”不明", false},
        {table("节日,a,,5,1,5月第九个星期日,每年\r\n"), "历法“5月第九个星期日”不明", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv.toStdString());
        // Each case gets its own file, so one case's entry can never make another's a duplicate.
        Records target(path(QStringLiteral("t%1.txt").arg(++n)), m_clock);
        const ImportResult result = ImportCsv(target, c.csv);
        EXPECT_EQ(result.ok, c.ok) << DescribeImport(result).toStdString();
        if (!c.ok) {
            EXPECT_TRUE(DescribeImport(result).contains(QString::fromUtf8(c.entry)))
                << DescribeImport(result).toStdString();
            continue;
        }
        ASSERT_EQ(target.CountdownItems().Count(), 1);
        const clsInfoDate& e = *target.CountdownItems().ItemAt(0);
        // The stored kind, year, month, day and calendar are compared as one string in the same
        // order as Case::entry.
        EXPECT_EQ(QStringLiteral("%1,%2,%3,%4,%5")
                      .arg(e.DateType)
                      .arg(e.tYear)
                      .arg(e.tMonth)
                      .arg(e.tDay)
                      .arg(e.isGL),
                  QString::fromUtf8(c.entry));
    }
}

TEST_F(DateKindsExchange, VcardDatesWithoutAYearBecomeEntriesWithoutAYear)
{
    // In vCard 4.0, --MMDD is a date without a year; the two dates should give a birthday and an
    // anniversary for the same person.
    const QByteArray vcf = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:王五\r\nBDAY:--0412\r\nANNIVERSARY:--0520\r\n"
                           "END:VCARD\r\n";
    const ImportResult result = ImportVcard(m_records, vcf);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.added, 2);
    EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join(u'\n').toStdString();
    // The next dates are refreshed before EntryText reads them. From the fixture's 2026-12-13, the
    // next 4-12 and 5-20 both fall in 2027.
    m_records.RefreshAll();
    QStringList texts;
    for (int i = 0; i < m_records.CountdownItems().Count(); ++i) {
        const clsInfoDate& e = *m_records.CountdownItems().ItemAt(i);
        EXPECT_FALSE(HasYear(e));
        texts << EntryText(e, true);
    }
    EXPECT_EQ(texts, QStringList({"王五生日 2027-4-12", "王五纪念日 2027-5-20"}));
}

// Collects the JSON lines that share one summary into a single event.
struct IcsEvent {
    QStringList dates;
    bool recurring = false;
    int alarms = 0;
    QString description;
};

// Read back with the host's python3-icalendar, which a Windows build under Wine cannot start.
#ifndef Q_OS_WIN
TEST_F(DateKindsExchange, IcsOneEventForOnceYearlyWithoutAgeAndRulesSpeltOut)
{
    // The cases are a future one-time entry, a past one-time entry, a yearless birthday, a lunar
    // rule and a weekday rule.
    for (const char* line :
         {"103,高考,2027,6,7,1,2027-6-7,2027-6-7", "102,去年的事,2026,1,1,1,2026-1-1,2026-1-1",
          "1,小明生日,0,4,12,1,2000-4-12,2000-4-12", "3,除夕,-1,12,29,0,2000-2-4,2000-2-4",
          "3,母亲节,-120,5,11,1,2000-5-14,2000-5-14"})
        addLine(line);
    // Age and reminders are both switched on, yet the titles must still carry no age, as the count
    // of five summaries checks.
    IcsOptions options;
    options.showAge = true;
    options.remind = true;
    const QString file = path(QStringLiteral("out.ics"));
    writeAll(file, ExportIcs(m_records, options));
    QProcess python;
    // The script is given the file and the span of years, 2020 to 2037, over which to list each
    // event's dates.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MEMVELA_TEST_SOURCE_DIR "/read_ics.py"),
                                                      file, QStringLiteral("2020"), QStringLiteral("2037")});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::map<QString, IcsEvent> events;
    // Each output line is one JSON object. Objects with the same summary are merged: their dates
    // are appended, recurring is OR'd, alarms are summed, and the last description is kept.
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        IcsEvent& e = events[o[u"summary"].toString()];
        for (const auto& d : o[u"dates"].toArray())
            e.dates << d.toString();
        e.recurring = e.recurring || o[u"recurring"].toBool();
        e.alarms += int(o[u"alarms"].toArray().size());
        e.description = o[u"description"].toString();
    }
    for (auto& [summary, e] : events)
        e.dates.sort();
    // An age in a title would make the title differ from year to year and give more than five
    // summaries.
    ASSERT_EQ(events.size(), 5u) << "no age in any title";

    EXPECT_EQ(events[QStringLiteral("高考")].dates, QStringList{"2027-06-07"});
    EXPECT_FALSE(events[QStringLiteral("高考")].recurring);
    EXPECT_EQ(events[QStringLiteral("高考")].alarms, 1);
    EXPECT_EQ(events[QStringLiteral("去年的事")].dates, QStringList{"2026-01-01"});
    EXPECT_EQ(events[QStringLiteral("去年的事")].alarms, 0) << "a day behind is never reminded";

    // The yearless birthday goes out as one recurring event whose first date is the next 4-12
    // after the fixture's day.
    EXPECT_TRUE(events[QStringLiteral("小明生日")].recurring);
    EXPECT_EQ(events[QStringLiteral("小明生日")].dates.first(), QStringLiteral("2027-04-12"));

    // The day before each 春节 of 2027-2036 (2-6, 1-26, 2-13, 2-3, 1-23, 2-11, 1-31, 2-19, 2-8, 1-28).
    EXPECT_EQ(events[QStringLiteral("除夕")].dates,
              QStringList({"2027-02-05", "2028-01-25", "2029-02-12", "2030-02-02", "2031-01-22", "2032-02-10",
                           "2033-01-30", "2034-02-18", "2035-02-07", "2036-01-27"}));
    EXPECT_FALSE(events[QStringLiteral("除夕")].recurring);
    // The nth-Sunday rule yields the second Sunday of May in each year, and the description spells
    // out the rule.
    EXPECT_EQ(events[QStringLiteral("母亲节")].dates.mid(0, 3),
              QStringList({"2027-05-09", "2028-05-14", "2029-05-13"}));
    EXPECT_EQ(events[QStringLiteral("母亲节")].description, QStringLiteral("5月第二个星期日"));
}
#endif

} // namespace
} // namespace memvela
