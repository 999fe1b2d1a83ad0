// What a reminder tells: due entries, their lines in the list's words, the order, the body and tooltip.
#include "reminder/DueList.h"
#include "calendar/clsLunar.h"
#include "mock/MockClock.h"
#include "records/Records.h"

#include <gtest/gtest.h>

#include <ostream>

// Defined in the global namespace, where QString is declared, so GoogleTest's printer finds it by
// argument-dependent lookup and failed comparisons show the text as quoted UTF-8 instead of raw
// bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace memvela {
namespace {

// MakeDate's result is dereferenced without a check, so callers must pass a real calendar date.
Date D(int y, int m, int d)
{
    return *MakeDate(y, m, d);
}

QString Text(Date d)
{
    return QString::fromStdString(FormatDate(d));
}

// Today is fixed at 2026-12-13 by the mock clock, and clock is declared before records because
// Records is built with it; the tests here load nothing from the path and add entries through
// ParseRecordLine instead.
class DueListTest : public ::testing::Test {
protected:
    MockClock clock{D(2026, 12, 13)};
    Records records{QStringLiteral("unused"), clock};

    // A fatal assertion here returns from the helper only, so the test goes on with whatever was
    // added; the rejected line is printed with the failure.
    void add(const QString& line) { ASSERT_TRUE(records.ParseRecordLine(line)) << line.toStdString(); }
    void addCountUp(const QString& tip, Date date)
    {
        // Builds a type 10 line from the date's year, month and day, and repeats the formatted
        // date in both date fields.
        add(QStringLiteral("10,%1,%2,%3,%4,1,%5,%5")
                .arg(tip)
                .arg(YearOf(date))
                .arg(MonthOf(date))
                .arg(DayOf(date))
                .arg(Text(date)));
    }
    // Keeps only each item's line, in the order DueItems returns them, counted from the clock's
    // current day and reaching daysAhead days on.
    QStringList lines(int daysAhead)
    {
        QStringList out;
        for (const DueItem& item : DueItems(records, clock.Today(), daysAhead))
            out << item.line;
        return out;
    }
};

TEST_F(DueListTest, FixtureOnASetDayNearestFirstInTheListsWords)
{
    const Date today = clock.Today();
    add(QStringLiteral("3,某节,2000,12,16,1,2000-12-16,2026-12-16"));
    add(QStringLiteral("3,冬至,2000,12,21,1,2000-12-21,2026-12-21"));
    add(QStringLiteral("2,结婚纪念日,2015,12,15,1,2015-12-15,2026-12-15"));
    add(QStringLiteral("1,小明生日,2010,12,14,1,2010-12-14,2026-12-14"));
    add(QStringLiteral("1,奶奶生日,1950,12,13,1,1950-12-13,2026-12-13"));
    // Its stored next day is already 2027-12-12, so yesterday's birthday is not due again this
    // year.
    add(QStringLiteral("1,去年的生日,1990,12,12,1,1990-12-12,2027-12-12"));
    add(QStringLiteral("3,元旦,2000,1,1,1,2000-1-1,2027-1-1"));
    addCountUp(QStringLiteral("Memvela诞生"), D(2013, 2, 26));
    addCountUp(QStringLiteral("工作"), D(2021, 12, 13));
    // With the entry day counted as day 1, AddDays(today, -299) makes today day 300, a hundred-day
    // milestone; the day100 case below has the same 99-day gap.
    addCountUp(QStringLiteral("恋爱"), AddDays(today, -299));
    addCountUp(QStringLiteral("还没开始"), AddDays(today, 99));
    records.RefreshAll();

    // Everything due today comes first, the birthday and then the two count-up milestones, and the
    // rest follow by days ahead; 去年的生日, 元旦, Memvela诞生 and 还没开始 are missing.
    EXPECT_EQ(lines(3), (QStringList{QStringLiteral("★今天★ 奶奶生日"), QStringLiteral("第300天 恋爱"),
                                     QStringLiteral("5周年 工作"), QStringLiteral("【明天】 小明生日"),
                                     QStringLiteral("〖后天〗 结婚纪念日"), QStringLiteral("3天后 某节")}));
    EXPECT_EQ(lines(0), (QStringList{QStringLiteral("★今天★ 奶奶生日"), QStringLiteral("第300天 恋爱"),
                                     QStringLiteral("5周年 工作")}));
    EXPECT_EQ(lines(8).last(), QStringLiteral("8天后 冬至"));
    // Thirty days reach 元旦 on 2027-01-01, 19 days ahead, making eight: the six above plus 冬至 and
    // 元旦.
    EXPECT_EQ(lines(30).size(), 8);

    // Counted from the day asked about, even before the records were refreshed for it.
    clock.Set(AddDays(today, 1));
    // A day later 恋爱 is on day 301 and 工作 is one day past its anniversary, so neither gives a
    // line.
    EXPECT_EQ(lines(1),
              (QStringList{QStringLiteral("★今天★ 小明生日"), QStringLiteral("【明天】 结婚纪念日")}));
}

TEST_F(DueListTest, OneTimeDaysYearlessDatesAndRulesAreDueOnTheirDaysOnly)
{
    add(QStringLiteral("103,考试,2026,12,15,1,2026-12-15,2026-12-15"));
    add(QStringLiteral("102,已过的事,2026,12,10,1,2026-12-10,2026-12-10"));
    add(QStringLiteral("103,今天的事,2026,12,13,1,2026-12-13,2026-12-13"));
    add(QStringLiteral("1,小明生日,0,12,14,1,2000-12-14,2000-12-14"));
    // Expected nine days ahead, on 2026-12-22, not on the 21st its stored dates show.
    add(QStringLiteral("3,冬至,-2,12,22,1,2000-12-21,2000-12-21"));
    records.RefreshAll();
    EXPECT_EQ(lines(9), (QStringList{QStringLiteral("★今天★ 今天的事"), QStringLiteral("【明天】 小明生日"),
                                     QStringLiteral("〖后天〗 考试"), QStringLiteral("9天后 冬至")}));
    // Once its day is behind, a one-time entry is never due again, not even a year later.
    clock.Set(D(2027, 12, 13));
    records.RefreshAll();
    // On 2027-12-13 only the birthday is within three days: 冬至 is nine days off and the one-time
    // entries do not come back.
    EXPECT_EQ(lines(3), (QStringList{QStringLiteral("【明天】 小明生日")}));
}

TEST_F(DueListTest, EmptyDayAndEmptyRecords)
{
    EXPECT_TRUE(DueItems(records, clock.Today(), 30).empty());
    add(QStringLiteral("3,元旦,2000,1,1,1,2000-1-1,2027-1-1"));
    addCountUp(QStringLiteral("Memvela诞生"), D(2013, 2, 26));
    records.RefreshAll();
    // 元旦 is 19 days off and the 2013-02-26 count gives no milestone, so three days ahead holds
    // nothing.
    EXPECT_TRUE(DueItems(records, clock.Today(), 3).empty());
    EXPECT_EQ(ReminderBody({}), QString());
    EXPECT_EQ(TrayTooltip({}), QStringLiteral("Memvela"));
}

// The first field is the days ahead: the first line is the title when it is due today (0) or
// stands alone; otherwise the title counts the items, as in 2 个日子临近 for two.
TEST(ReminderTitle, WhatIsDueFirstWhenTodayOrAloneElseHowMany)
{
    const DueItem today{0, QStringLiteral("★今天★ 奶奶生日")};
    const DueItem soon{3, QStringLiteral("3天后 春节")};
    const DueItem later{5, QStringLiteral("5天后 冬至")};
    const struct {
        std::vector<DueItem> items;
        const char* title;
    } cases[] = {
        {{}, "Memvela"},        {{today}, "★今天★ 奶奶生日"},    {{today, soon, later}, "★今天★ 奶奶生日"},
        {{soon}, "3天后 春节"}, {{soon, later}, "2 个日子临近"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReminderTitle(c.items), QString::fromUtf8(c.title)) << c.title;
}

TEST(ReminderBody, MoreThanEightLinesEndWithTheCount)
{
    std::vector<DueItem> items;
    // Item i is i days ahead with DaysAheadText's wording in front, so item 0 reads ★今天★ 项0 and
    // item 7 reads 7天后 项7.
    for (int i = 0; i < 12; ++i)
        items.push_back({i, DaysAheadText(i) + QStringLiteral(" 项") + QString::number(i)});

    const std::vector<DueItem> eight(items.begin(), items.begin() + 8);
    EXPECT_EQ(ReminderBody(eight).split(QLatin1Char('\n')).size(), 8);
    EXPECT_EQ(ReminderBody(eight).split(QLatin1Char('\n')).last(), QStringLiteral("7天后 项7"));

    const QStringList body = ReminderBody(items).split(QLatin1Char('\n'));
    ASSERT_EQ(body.size(), 9);
    EXPECT_EQ(body[0], QStringLiteral("★今天★ 项0"));
    EXPECT_EQ(body[7], QStringLiteral("7天后 项7"));
    // The ninth line gives the total of all twelve items, not the four that are left out.
    EXPECT_EQ(body[8], QStringLiteral("…等12项"));

    // The tooltip says how many more are due than it shows; with no more, it stops at the last one.
    EXPECT_EQ(TrayTooltip(items), QStringLiteral("Memvela\n★今天★ 项0\n【明天】 项1\n〖后天〗 项2\n…等12项"));
    const std::vector<DueItem> three(items.begin(), items.begin() + 3);
    EXPECT_EQ(TrayTooltip(three), QStringLiteral("Memvela\n★今天★ 项0\n【明天】 项1\n〖后天〗 项2"));
}

// One count-up case: name becomes the test's name, shortMonthRule is passed to CountUpLine, and an
// empty expected text means no line on that day.
struct CountUpCase {
    const char* name;
    Date entry;
    Date today;
    bool shortMonthRule;
    const char* expected;
};

class CountUpMilestone : public ::testing::TestWithParam<CountUpCase> {};

// Builds a Gregorian type 10 record by hand, with the date fields split from entry and GLDate set
// to the entry itself.
TEST_P(CountUpMilestone, Gregorian)
{
    const CountUpCase& c = GetParam();
    clsInfoDate record;
    record.DateType = 10;
    record.isGL = 1;
    record.Tip = QStringLiteral("X");
    record.tYear = int16_t(YearOf(c.entry));
    record.tMonth = int16_t(MonthOf(c.entry));
    record.tDay = int16_t(DayOf(c.entry));
    record.GLDate = c.entry;
    EXPECT_EQ(CountUpLine(record, c.today, c.shortMonthRule), QString::fromUtf8(c.expected));
}

// Day numbers count the entry day as 1: from 2026-01-01 to 2026-04-10 is 31 + 28 + 31 + 9 = 99
// days, hence day 100, while 04-09 and 04-11 give nothing; a 2000-02-29 entry has its anniversary
// on 02-28 of a common year only with the rule, and in a leap year the 28th gives nothing even
// with the rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountUpMilestone,
    ::testing::Values(CountUpCase{"ownDay", D(2026, 1, 1), D(2026, 1, 1), false, ""},
                      CountUpCase{"notStarted", D(2026, 1, 1), D(2025, 9, 23), false, ""},
                      CountUpCase{"day99", D(2026, 1, 1), D(2026, 4, 9), false, ""},
                      CountUpCase{"day100", D(2026, 1, 1), D(2026, 4, 10), false, "第100天 X"},
                      CountUpCase{"day200", D(2026, 1, 1), D(2026, 7, 19), false, "第200天 X"},
                      CountUpCase{"day101", D(2026, 1, 1), D(2026, 4, 11), false, ""},
                      CountUpCase{"firstYear", D(2025, 6, 30), D(2026, 6, 30), false, "1周年 X"},
                      CountUpCase{"dayBeforeAnniversary", D(2025, 6, 30), D(2026, 6, 29), false, ""},
                      CountUpCase{"leapDayInLeapYear", D(2000, 2, 29), D(2024, 2, 29), false, "24周年 X"},
                      CountUpCase{"leapDayCommonYear", D(2000, 2, 29), D(2026, 2, 28), false, ""},
                      CountUpCase{"leapDayCommonYearRule", D(2000, 2, 29), D(2026, 2, 28), true, "26周年 X"},
                      CountUpCase{"leapDayRuleLeapYear", D(2000, 2, 29), D(2024, 2, 28), true, ""},
                      CountUpCase{"march1NotTheLeapDay", D(2000, 2, 29), D(2026, 3, 1), true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CountUpMilestoneLunar, RegularMonthOnlyAndTheShortMonthRule)
{
    const clsLunar& lunar = clsLunar::Shared();
    clsInfoDate record;
    record.DateType = 10;
    record.isGL = 0;
    record.Tip = QStringLiteral("L");
    record.tYear = 2000;
    record.tMonth = 2;
    record.tDay = 10;
    record.GLDate = lunar.GetTheGLDate(2000, 2, 10);

    // 2023 repeats its second month: the anniversary is in the regular one.
    ASSERT_EQ(lunar.leapMonth(2023), 2);
    const Date regular = lunar.GetTheGLDate(2023, 2, 10);
    EXPECT_EQ(CountUpLine(record, regular, false), QStringLiteral("23周年 L"));
    // monthDays(2023, 2) days after the regular 10th is the 10th of the repeated month, which
    // gives no line; the day after the regular 10th gives none either.
    EXPECT_EQ(CountUpLine(record, AddDays(regular, lunar.monthDays(2023, 2)), false), QString());
    EXPECT_EQ(CountUpLine(record, AddDays(regular, 1), false), QString());

    // A 30th in a year whose month has 29 days: only with the rule, on the 29th.
    record.tMonth = 1;
    record.tDay = 30;
    record.tYear = 1999;
    record.GLDate = D(1999, 1, 1); // far enough back that the day count plays no part
    // Searches from 2001 for the first year whose first lunar month has 29 days, so that the 30th
    // does not exist there.
    int year = 2001;
    while (lunar.monthDays(year, 1) != 29)
        ++year;
    const Date the29th = lunar.GetTheGLDate(int16_t(year), 1, 29);
    // The no-rule check is skipped when that day happens to be a hundred-day milestone (a gap of
    // 99, 199, … days), since the day count would then give a line of its own.
    if (DayDiff(the29th, record.GLDate) % 100 != 99) {
        EXPECT_EQ(CountUpLine(record, the29th, false), QString());
    }
    // The years count from tYear: if the search stops at 2002, the line reads 3周年 L.
    EXPECT_EQ(CountUpLine(record, the29th, true), QString::number(year - 1999) + QStringLiteral("周年 L"));
}

} // namespace
} // namespace memvela
