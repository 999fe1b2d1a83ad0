// The iCalendar export, read back by python3-icalendar (a second reader) with recurrences expanded.
#include "exchange/IcsExport.h"
#include "calendar/clsLunar.h"

#include "ExchangeFixture.h"
#include <QDate>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <map>
#include <set>

namespace memvela {
namespace {

// One event as read_ics.py prints it. dates are its occurrences inside the asked years, and alarms
// are trigger offsets: remindDays 5 reads back as -5.
struct Event {
    QString uid, summary, description;
    bool recurring = false;
    int length = 0;
    QStringList dates;
    std::vector<int> alarms;
};

class Ics : public ExchangeFixture {
protected:
    // Events by summary, dates between the two years.
    std::multimap<QString, Event> readBack(const QByteArray& ics, int firstYear, int lastYear)
    {
        const QString file = path(QStringLiteral("out.ics"));
        writeAll(file, ics);
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(MEMVELA_TEST_SOURCE_DIR "/read_ics.py"), file,
                      QString::number(firstYear), QString::number(lastYear)});
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        std::multimap<QString, Event> events;
        for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
            // Splitting on '\n' leaves an empty piece after the last line.
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            Event e;
            e.uid = o[u"uid"].toString();
            e.summary = o[u"summary"].toString();
            e.description = o[u"description"].toString();
            e.recurring = o[u"recurring"].toBool();
            e.length = o[u"length"].toInt();
            for (const auto& d : o[u"dates"].toArray())
                e.dates << d.toString();
            for (const auto& a : o[u"alarms"].toArray())
                e.alarms.push_back(a.toInt());
            events.emplace(e.summary, e);
        }
        return events;
    }

    // Collects the dates of all events with this summary and sorts them, so the order of events
    // does not matter. Zero-padded ISO dates sort by time.
    static QStringList datesOf(const std::multimap<QString, Event>& events, const QString& summary)
    {
        QStringList dates;
        auto [from, to] = events.equal_range(summary);
        for (auto it = from; it != to; ++it)
            dates << it->second.dates;
        dates.sort();
        return dates;
    }
};

// Today is 2026-12-13. 情人节 is one recurring event with 11 dates, 2026 through 2036. 中秋节 is lunar
// and gives one event a year for the default ten years; 2026's has passed, so they run 2027
// through 2036. The Feb 29 birthday is one recurring event. The type-10 entry is a single event on
// 2013-02-26, outside the 2026-2036 window. So 1 + 10 + 1 + 1 events.
TEST_F(Ics, EveryKindOfEntryReadsBackOnItsDays)
{
    add(3, QStringLiteral("情人节"), 2000, 2, 14, 1);
    add(3, QStringLiteral("中秋节"), 2000, 8, 15, 0);
    add(1, QStringLiteral("小明生日"), 2000, 2, 29, 1);
    add(10, QStringLiteral("Memvela诞生"), 2013, 2, 26, 1);
    const auto events = readBack(ExportIcs(m_records, IcsOptions{}), 2026, 2036);
    ASSERT_EQ(events.size(), 1u + 10u + 1u + 1u);

    const Event& valentine = events.find(QStringLiteral("情人节"))->second;
    EXPECT_TRUE(valentine.recurring);
    EXPECT_EQ(valentine.dates.size(), 11);
    EXPECT_EQ(valentine.dates.front(), QStringLiteral("2026-02-14"));
    EXPECT_EQ(valentine.length, 1);
    EXPECT_TRUE(valentine.description.isEmpty());
    // Default options have no reminder, so there is no alarm; a Gregorian entry has no
    // description.
    EXPECT_TRUE(valentine.alarms.empty()) << "reminders are off";

    // Lunar: one event a year for ten years, named in words.
    EXPECT_EQ(datesOf(events, QStringLiteral("中秋节")),
              QStringList({"2027-09-15", "2028-10-03", "2029-09-22", "2030-09-12", "2031-10-01", "2032-09-19",
                           "2033-09-08", "2034-09-27", "2035-09-16", "2036-10-04"}));
    EXPECT_EQ(events.find(QStringLiteral("中秋节"))->second.description, QStringLiteral("农历八月十五"));

    // In the window, only the leap years 2028, 2032 and 2036 have a Feb 29.
    EXPECT_EQ(datesOf(events, QStringLiteral("小明生日")),
              QStringList({"2028-02-29", "2032-02-29", "2036-02-29"}));
    EXPECT_EQ(datesOf(events, QStringLiteral("Memvela诞生")), QStringList());
    const auto bornEvents = readBack(ExportIcs(m_records, IcsOptions{}), 2013, 2013);
    EXPECT_EQ(datesOf(bornEvents, QStringLiteral("Memvela诞生")), QStringList({"2013-02-26"}));
}

// years=3 gives 2027, 2028 and 2029. years=500 stops at 2100, giving 2100 - 2027 + 1 = 74 dates.
TEST_F(Ics, YearsAskedForAndNeverPast2100)
{
    add(3, QStringLiteral("春节"), 2000, 1, 1, 0);
    IcsOptions options;
    options.years = 3;
    EXPECT_EQ(datesOf(readBack(ExportIcs(m_records, options), 1900, 2200), QStringLiteral("春节")),
              QStringList({"2027-02-06", "2028-01-26", "2029-02-13"}));
    options.years = 500;
    const QStringList all =
        datesOf(readBack(ExportIcs(m_records, options), 1900, 2200), QStringLiteral("春节"));
    EXPECT_EQ(all.size(), 2100 - 2027 + 1);
    EXPECT_TRUE(all.back().startsWith(QStringLiteral("2100-"))) << all.back().toStdString();
}

// 2100 is not a leap year, so without the rule only 2096 and 2104 have the birthday. With
// SetShortMonthRule(true) every other year falls on Feb 28, 2100 included.
TEST_F(Ics, LeapDayFollowsTheShortMonthRuleAcross2096To2104)
{
    add(1, QStringLiteral("小明生日"), 2000, 2, 29, 1);
    EXPECT_EQ(datesOf(readBack(ExportIcs(m_records, IcsOptions{}), 2096, 2104), QStringLiteral("小明生日")),
              QStringList({"2096-02-29", "2104-02-29"}));
    m_records.SetShortMonthRule(true);
    EXPECT_EQ(datesOf(readBack(ExportIcs(m_records, IcsOptions{}), 2096, 2104), QStringLiteral("小明生日")),
              QStringList({"2096-02-29", "2097-02-28", "2098-02-28", "2099-02-28", "2100-02-28", "2101-02-28",
                           "2102-02-28", "2103-02-28", "2104-02-29"}));
}

// With showAge, aged entries become one event per year. The lunar 1940 birthday is 87 in 2027, and
// the 2010 wedding is 17 years in 2027. 情人节 has no age and stays one recurring event.
TEST_F(Ics, AgesAlarmsAndStableUids)
{
    add(1, QStringLiteral("奶奶生日"), 1940, 8, 1, 0);
    add(2, QStringLiteral("结婚"), 2010, 5, 20, 1);
    add(3, QStringLiteral("情人节"), 2000, 2, 14, 1);
    IcsOptions options;
    options.showAge = true;
    options.remind = true;
    options.remindDays = 5;
    options.years = 2;
    const QByteArray first = ExportIcs(m_records, options);
    const auto events = readBack(first, 2026, 2030);

    // The age changes every year, so each year is an event of its own.
    std::map<QString, QString> summaries;
    for (const auto& [summary, e] : events) {
        EXPECT_EQ(e.alarms, std::vector<int>({-5})) << summary.toStdString();
        if (!e.recurring)
            summaries[e.dates.value(0)] = summary;
    }
    EXPECT_EQ(summaries[QStringLiteral("2027-09-01")], QStringLiteral("奶奶生日 87岁"));
    EXPECT_EQ(summaries[QStringLiteral("2028-09-19")], QStringLiteral("奶奶生日 88岁"));
    EXPECT_EQ(summaries[QStringLiteral("2027-05-20")], QStringLiteral("结婚 17周年"));
    EXPECT_EQ(summaries[QStringLiteral("2028-05-20")], QStringLiteral("结婚 18周年"));
    EXPECT_TRUE(events.find(QStringLiteral("情人节"))->second.recurring);

    // Another export, on another day: the same occurrences keep their UIDs, years differ from each other.
    std::set<QString> uids;
    for (const auto& [summary, e] : events)
        uids.insert(e.uid);
    // Every event gets its own UID.
    EXPECT_EQ(uids.size(), events.size());
    // Moved to 2027-01-02, the two-year window still holds the 2027 and 2028 occurrences, all
    // after that day. So the second export must give the same set of UIDs.
    m_clock.Set(D(2027, 1, 2));
    m_records.RefreshAll();
    std::set<QString> later;
    for (const auto& [summary, e] : readBack(ExportIcs(m_records, options), 2026, 2030))
        later.insert(e.uid);
    EXPECT_EQ(later, uids);
}

// Searches from 2027 for the first year whose leap month is the fourth. years is set so that year
// is the last one exported.
TEST_F(Ics, LeapMonthEntryFallsInTheLeapMonthWhereAYearHasIt)
{
    add(1, QStringLiteral("闰月生日"), 2020, 4, 8, 2);
    const clsLunar& lunar = clsLunar::Shared();
    int leapYear = 2027;
    while (lunar.leapMonth(leapYear) != 4)
        ++leapYear;
    IcsOptions options;
    options.years = leapYear - 2026 + 1;
    const auto events = readBack(ExportIcs(m_records, options), 2026, 2200);
    // FormatDate's text is parsed below with "yyyy-M-d", the unpadded form.
    const QString leapDay =
        QString::fromStdString(FormatDate(lunar.GetTheLeapGLDate(int16_t(leapYear), 4, 8)));
    // Every year has one, in the leap month only in the year that has it.
    std::set<int> years;
    for (const auto& [summary, e] : events) {
        ASSERT_EQ(e.dates.size(), 1);
        const QDate d = QDate::fromString(e.dates[0], Qt::ISODate);
        years.insert(d.year());
        if (d.year() == leapYear) {
            EXPECT_EQ(e.description, QStringLiteral("农历闰四月初八"));
            EXPECT_EQ(d, QDate::fromString(leapDay, QStringLiteral("yyyy-M-d")));
        } else {
            EXPECT_EQ(e.description, QStringLiteral("农历四月初八")) << e.dates[0].toStdString();
        }
    }
    // As many years as events means no year has two occurrences.
    EXPECT_EQ(years.size(), events.size());
    EXPECT_TRUE(years.count(leapYear)) << leapYear;
}

// The name is 150 characters of 3 UTF-8 bytes each. Folding must keep every line within 76 bytes,
// which allows for a '\r' left by splitting on '\n'. Reading back must still find the whole name
// once.
TEST_F(Ics, LongNamesFoldWithoutBreakingCharacters)
{
    const QString name = QString(QStringLiteral("很长的名字")).repeated(30);
    add(3, name, 2000, 3, 3, 1);
    const QByteArray ics = ExportIcs(m_records, IcsOptions{});
    for (const QByteArray& line : ics.split('\n'))
        EXPECT_LE(line.size(), 76) << line.toStdString();
    EXPECT_EQ(readBack(ics, 2027, 2027).count(name), 1u);
}

} // namespace
} // namespace memvela
