// One-time entries, dates without a year and festivals by rule: the data file's lines read into the
// right next date and list words, and what a reader that knows none of these codes makes of the lines.
#include "calendar/clsLunar.h"
#include "mock/MockClock.h"
#include "records/DateRule.h"
#include "records/EntryIdentity.h"
#include "records/EntryKind.h"
#include "records/ListText.h"
#include "records/Occurrence.h"
#include "records/Records.h"
#include "records/RecordsTestFiles.h"
#include "records/WholeNumber.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace memvela {
namespace {

struct KindCase {
    const char* line; // as the data file holds it
    Date today;
    Date next;        // the day the list shows
    const char* text; // the list's first column, with ages and lunar dates on
    const char* days; // its second column
    int oldReaderOff; // at most so many days between that day and the one an older reader finds
};

const KindCase kCases[] = {
    // One-time: counted down to, today on the day, then "已过N天" and never rolled over.
    {"102,婚礼,2026,10,1,1,2026-10-1,2026-10-1", D(2026, 3, 1), D(2026, 10, 1), "婚礼 2026-10-1", "214天", 0},
    {"103,高考,2027,6,7,1,2027-6-7,2027-6-7", D(2027, 6, 7), D(2027, 6, 7), "高考 2027-6-7", "★今天★", 0},
    {"103,高考,2027,6,7,1,2027-6-7,2027-6-7", D(2027, 6, 10), D(2027, 6, 7), "高考 2027-6-7", "已过3天", -1},
    {"101,满月酒,2026,1,1,0,2026-2-17,2026-2-17", D(2026, 3, 1), D(2026, 2, 17), "满月酒 正月初一 2026-2-17",
     "已过12天", -1},
    // Without a year: the next date as ever, no age.
    {"1,小明生日,0,4,12,1,2000-4-12,2000-4-12", D(2026, 3, 1), D(2026, 4, 12), "小明生日 2026-4-12", "42天",
     0},
    {"1,外婆生日,0,8,15,0,2000-9-12,2000-9-12", D(2026, 3, 1), D(2026, 9, 25), "外婆生日 八月十五 2026-9-25",
     "208天", 0},
    // By rule: the last day of 腊月 (30th in lunar 2023, 29th in 2024), solar terms, weekdays.
    {"3,除夕,-1,12,29,0,2000-2-4,2000-2-4", D(2024, 1, 1), D(2024, 2, 9), "除夕 腊月三十 2024-2-9", "39天",
     1},
    {"3,除夕,-1,12,29,0,2000-2-4,2000-2-4", D(2025, 1, 1), D(2025, 1, 28), "除夕 腊月廿九 2025-1-28", "27天",
     0},
    {"3,清明节,-2,4,5,1,2000-4-4,2000-4-4", D(2025, 3, 1), D(2025, 4, 4), "清明节 2025-4-4", "34天", 1},
    {"3,清明节,-2,4,5,1,2000-4-4,2000-4-4", D(2026, 4, 5), D(2026, 4, 5), "清明节 2026-4-5", "★今天★", 0},
    {"3,冬至,-2,12,22,1,2000-12-21,2000-12-21", D(2024, 12, 22), D(2025, 12, 21), "冬至 2025-12-21", "364天",
     1},
    {"3,母亲节,-120,5,11,1,2000-5-14,2000-5-14", D(2026, 3, 1), D(2026, 5, 10), "母亲节 2026-5-10", "70天",
     1},
    {"3,母亲节,-120,5,11,1,2000-5-14,2000-5-14", D(2026, 5, 11), D(2027, 5, 9), "母亲节 2027-5-9", "363天",
     2},
    {"3,父亲节,-130,6,18,1,2000-6-18,2000-6-18", D(2026, 3, 1), D(2026, 6, 21), "父亲节 2026-6-21", "112天",
     3},
    {"3,五月最后一个星期一,-151,5,28,1,2000-5-29,2000-5-29", D(2026, 3, 1), D(2026, 5, 25),
     "五月最后一个星期一 2026-5-25", "85天", 3},
    // A code that names no rule, and a one-time mark without a year, read as dates without a year.
    {"3,怪,-7,3,8,1,2000-3-8,2000-3-8", D(2026, 3, 1), D(2026, 3, 8), "怪 2026-3-8", "7天", 0},
    {"103,无年,0,5,1,1,2000-5-1,2000-5-1", D(2026, 3, 1), D(2026, 5, 1), "无年 2026-5-1", "61天", 0},
    // A dated entry as ever.
    {"1,妈妈生日,1960,3,8,1,1960-3-8,1960-3-8", D(2026, 3, 1), D(2026, 3, 8), "妈妈生日 2026-3-8 66岁", "7天",
     0},
};

std::shared_ptr<clsInfoDate> parsed(const QString& line)
{
    static const MockClock clock(D(2000, 1, 1));
    Records records("unused", clock);
    EXPECT_TRUE(records.ParseRecordLine(line)) << line.toStdString();
    const auto& items = records.CountdownItems();
    return items.Count() == 1 ? items.ItemAt(0) : nullptr;
}

// What a reader that follows the original file rules makes of a line: eight fields, numbers where
// numbers belong, the next date searched from month and day alone (Gregorian when the calendar field is
// 1, else lunar in the years around), and the line it writes back.
struct OldReading {
    bool kept = false;
    std::optional<Date> next;
    QString saved;
};

OldReading oldReader(const QString& line, Date today)
{
    OldReading r;
    const QStringList f = line.split(u',');
    if (f.size() != 8 || !WholeNumber(f[0], INT32_MIN, INT32_MAX))
        return r;
    int n[4];
    for (int i = 0; i < 4; ++i) {
        const auto v = WholeNumber(f[2 + i], INT16_MIN, INT16_MAX);
        if (!v)
            return r;
        n[i] = int(*v);
    }
    const auto glDate = ParseDate(f[6].toStdString());
    if (!glDate)
        return r; // its repair (the year's 1 January) gives nothing for a year below 1
    r.kept = true;
    const int y = YearOf(today);
    if (n[3] == 1) {
        for (int year = y; year <= y + 100 && !r.next; ++year) {
            const auto d = MakeDate(year, n[1], n[2]);
            if (d && *d >= today)
                r.next = d;
        }
    } else {
        for (int year = y - 1; year <= y + 1 && !r.next; ++year) {
            const Date d = clsLunar::Shared().GetTheGLDate(int16_t(year), int16_t(n[1]), int16_t(n[2]));
            if (!IsFailureDate(d) && d >= today)
                r.next = d;
        }
    }
    const QStringList saved{f[0],
                            f[1],
                            QString::number(n[0]),
                            QString::number(n[1]),
                            QString::number(n[2]),
                            QString::number(n[3]),
                            QString::fromStdString(FormatDate(*glDate)),
                            QString::fromStdString(FormatDate(r.next.value_or(*glDate)))};
    r.saved = saved.join(u',');
    return r;
}

TEST(DateKinds, EachLineGivesItsNextDateAndListWords)
{
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.line);
        const auto entry = parsed(QString::fromUtf8(c.line));
        ASSERT_TRUE(entry);
        MockClock clock(c.today);
        Records records("unused", clock);
        records.UpdateOccurrence(*entry);
        EXPECT_EQ(FormatDate(entry->NextGLDate), FormatDate(c.next));
        EXPECT_EQ(EntryText(*entry, true, true).toStdString(), c.text);
        EXPECT_EQ(DayCountText(*entry).toStdString(), c.days);
        // Nothing but a dated entry has an age or an anniversary.
        if (!HasYear(*entry)) {
            EXPECT_EQ(AgeText(*entry), QString());
            EXPECT_EQ(AnniversaryYears(*entry, entry->NextGLDate, {}), 0);
        }
    }
}

TEST(DateKinds, AnOlderReaderKeepsEveryLineThroughItsSaveAndFindsADayNearTheRightOne)
{
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.line);
        const QString line = QString::fromUtf8(c.line);
        const OldReading old = oldReader(line, c.today);
        ASSERT_TRUE(old.kept);
        const auto before = parsed(line);
        ASSERT_TRUE(before);
        if (c.oldReaderOff >= 0) {
            // Near the entry's own day of that year (a rule's typical day may lie a few days after it).
            ASSERT_TRUE(old.next);
            const auto own = NextOccurrence(*before, AddDays(*old.next, -10), {});
            ASSERT_TRUE(own);
            EXPECT_LE(std::abs(DayDiff(*old.next, own->day)), c.oldReaderOff) << FormatDate(*old.next);
            if (c.oldReaderOff == 0)
                EXPECT_EQ(*old.next, c.next);
        }
        // Its save writes the entry back as it was: this reader finds the same entry in it.
        const auto after = parsed(old.saved);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(EntryKey(*after), EntryKey(*before));
        EXPECT_EQ(FormOf(*after), FormOf(*before));
        EXPECT_EQ(after->GLDate, before->GLDate);
    }
}

TEST(DateKinds, TheBuildersWriteTheDocumentedCodes)
{
    struct Case {
        clsInfoDate entry;
        const char* fields; // year, month, day, calendar, GLDate
        const char* rule;
    };
    const auto made = [](auto set) {
        clsInfoDate e;
        set(e);
        return e;
    };
    const Case cases[] = {
        {made([](clsInfoDate& e) { SetLunarMonthEnd(e, 12); }), "-1,12,29,0,2000-2-4", "腊月最后一天"},
        {made([](clsInfoDate& e) { SetSolarTerm(e, 6); }), "-2,4,5,1,2000-4-4", "清明"},
        {made([](clsInfoDate& e) { SetSolarTerm(e, 23); }), "-2,12,22,1,2000-12-21", "冬至"},
        {made([](clsInfoDate& e) { SetNthWeekday(e, 5, 2, 0); }), "-120,5,11,1,2000-5-14", "5月第二个星期日"},
        {made([](clsInfoDate& e) { SetNthWeekday(e, 5, kLastWeek, 1); }), "-151,5,28,1,2000-5-29",
         "5月最后一个星期一"},
        {made([](clsInfoDate& e) { SetNoYear(e, 2, 29, 1); }), "0,2,29,1,2000-2-29", ""},
        {made([](clsInfoDate& e) { SetNoYear(e, 8, 15, 0); }), "0,8,15,0,2000-9-12", ""},
    };
    for (const Case& c : cases) {
        const clsInfoDate& e = c.entry;
        const QString fields =
            QStringLiteral("%1,%2,%3,%4,").arg(e.tYear).arg(e.tMonth).arg(e.tDay).arg(e.isGL) +
            QString::fromStdString(FormatDate(e.GLDate));
        EXPECT_EQ(fields.toStdString(), c.fields);
        EXPECT_EQ(RuleText(e).toStdString(), c.rule);
    }
}

TEST(DateKinds, WeekdayRulesAtTheEdgesOfTheCalendar)
{
    struct Case {
        int year, month, nth, weekday;
        std::optional<Date> day;
    } cases[] = {
        {2026, 5, 2, 0, D(2026, 5, 10)},         {2026, 6, 3, 0, D(2026, 6, 21)},
        {2026, 5, kLastWeek, 1, D(2026, 5, 25)}, {2024, 2, kLastWeek, 4, D(2024, 2, 29)},
        {2026, 3, 5, 0, D(2026, 3, 29)}, // the last Sunday is the fifth
        {2026, 2, 4, 6, D(2026, 2, 28)},         {9999, 12, kLastWeek, 5, D(9999, 12, 31)},
        {2026, 13, 1, 0, std::nullopt},          {2026, 5, 0, 0, std::nullopt},
        {2026, 5, 1, 7, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NthWeekdayOf(c.year, c.month, c.nth, c.weekday), c.day)
            << c.year << "-" << c.month << " " << c.nth;
}

TEST(DateKinds, KindCodesNamesAndViews)
{
    EXPECT_EQ(WithRepeat(kBirthday, true), 101);
    EXPECT_EQ(WithRepeat(kCountUp, true), kCountUp);
    EXPECT_EQ(WithRepeat(103, false), kFestival);
    EXPECT_TRUE(IsOneTime(102));
    EXPECT_FALSE(IsOneTime(110)); // no one-time count-up: an unknown countdown kind, as before
    EXPECT_FALSE(IsOneTime(2));
    EXPECT_EQ(KindNameOf(101), QStringLiteral("生日"));
    EXPECT_EQ(KindNameOf(7), QString());
    EXPECT_EQ(KindByName(u"正数日"), kCountUp);
    EXPECT_FALSE(KindByName(u"倒数日"));
    struct View {
        int view;
        int32_t type;
        bool in;
    } views[] = {{0, 1, true},   {0, 103, true}, {0, 7, true},   {0, 10, false},
                 {10, 10, true}, {10, 1, false}, {1, 101, true}, {1, 1, true},
                 {1, 2, false},  {3, 10, false}, {2, 102, true}, {7, 7, true}};
    for (const View& v : views)
        EXPECT_EQ(InView(v.view, v.type), v.in) << v.view << " " << v.type;
}

TEST(DateKinds, PastOneTimeEntriesComeAfterEveryComingDateMostRecentFirst)
{
    QTemporaryDir dir;
    MockClock clock(D(2026, 3, 1));
    Records records(dir.filePath("data.txt"), clock);
    const auto add = [&](const char* line) { ASSERT_TRUE(records.ParseRecordLine(QString::fromUtf8(line))); };
    add("103,十天前,2026,2,19,1,2026-2-19,2026-2-19");
    add("3,年年,2000,12,26,1,2000-12-26,2000-12-26");
    add("103,前天,2026,2,27,1,2026-2-27,2026-2-27");
    add("103,五天后,2026,3,6,1,2026-3-6,2026-3-6");
    records.RefreshAll();
    QStringList order;
    for (int i = 0; i < records.CountdownItems().Count(); ++i)
        order << records.CountdownItems().ItemAt(i)->Tip;
    EXPECT_EQ(order.join(u' ').toStdString(), "五天后 年年 前天 十天前");
}

TEST(DateKinds, OneTimeAndRuleEntriesSaveAndLoadAsTheyWere)
{
    QTemporaryDir dir;
    MockClock clock(D(2026, 3, 1));
    const QString path = dir.filePath("data.txt");
    {
        Records records(path, clock);
        std::vector<std::shared_ptr<clsInfoDate>> entries;
        for (const KindCase& c : kCases)
            entries.push_back(parsed(QString::fromUtf8(c.line)));
        ASSERT_TRUE(records.AddEntries(entries));
    }
    Records again(path, clock);
    ASSERT_TRUE(again.LoadData());
    QStringList keys;
    for (int i = 0; i < again.CountdownItems().Count(); ++i)
        keys << EntryKey(*again.CountdownItems().ItemAt(i));
    for (const KindCase& c : kCases)
        EXPECT_TRUE(keys.contains(EntryKey(*parsed(QString::fromUtf8(c.line))))) << c.line;
}

TEST(DateKinds, TwoWritersOfOneFileKeepEachOthersNewKindsOnceEach)
{
    QTemporaryDir dir;
    MockClock clock(D(2026, 3, 1));
    const QString path = dir.filePath("data.txt");
    Records first(path, clock);
    Records second(path, clock);
    ASSERT_TRUE(first.LoadData());
    ASSERT_TRUE(second.LoadData());
    ASSERT_TRUE(first.AddEntry(parsed(QStringLiteral("103,高考,2027,6,7,1,2027-6-7,2027-6-7"))));
    ASSERT_TRUE(first.AddEntry(parsed(QStringLiteral("1,小明生日,0,4,12,1,2000-4-12,2000-4-12"))));
    // The second writer saves over a version it has not read: it merges, keeping both.
    ASSERT_TRUE(second.AddEntry(parsed(QStringLiteral("3,除夕,-1,12,29,0,2000-2-4,2000-2-4"))));
    ASSERT_TRUE(first.AddEntry(parsed(QStringLiteral("3,母亲节,-120,5,11,1,2000-5-14,2000-5-14"))));
    Records reader(path, clock);
    ASSERT_TRUE(reader.ReadData());
    QStringList names;
    for (int i = 0; i < reader.CountdownItems().Count(); ++i)
        names << reader.CountdownItems().ItemAt(i)->Tip;
    names.sort();
    EXPECT_EQ(names.join(u' ').toStdString(), "小明生日 母亲节 除夕 高考");
}

} // namespace
} // namespace memvela
