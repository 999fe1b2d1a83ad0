// Days that a year may lack or hold twice: 29 February and lunar 30ths under the short-month rule, and
// lunar dates in a leap month (isGL 2) through the occurrence engine, the age and the data file.
#include "mock/MockClock.h"
#include "records/ListText.h"
#include "records/Records.h"
#include "records/RecordsTestFiles.h"

#include "calendar/clsLunar.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace memvela {
namespace {

const Date kStale = D(1970, 1, 1);

// The next date the engine finds for a countdown entry seen on `today`.
Date NextDate(Date today, int16_t isGL, int16_t month, int16_t day, bool shortMonth)
{
    MockClock clock(today);
    Records records("unused", clock);
    records.SetShortMonthRule(shortMonth);
    clsInfoDate r;
    r.DateType = 1;
    r.isGL = isGL;
    r.tYear = 2000;
    r.tMonth = month;
    r.tDay = day;
    r.NextGLDate = kStale;
    records.UpdateOccurrence(r);
    EXPECT_EQ(r.DayCount, DayDiff(r.NextGLDate, today));
    return r.NextGLDate;
}

struct NextCase {
    const char* name;
    Date today;
    int16_t isGL, month, day;
    Date off, on; // next date without and with the short-month rule
};

void PrintTo(const NextCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShortMonthRule : public testing::TestWithParam<NextCase> {};

TEST_P(ShortMonthRule, NextDateWithAndWithoutTheRule)
{
    const NextCase& c = GetParam();
    EXPECT_EQ(FormatDate(NextDate(c.today, c.isGL, c.month, c.day, false)), FormatDate(c.off));
    EXPECT_EQ(FormatDate(NextDate(c.today, c.isGL, c.month, c.day, true)), FormatDate(c.on));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortMonthRule,
    testing::Values(
        // 29 February: 2100 is a common year; a leap year keeps its own 29th under the rule.
        NextCase{"feb29Before2096", D(2096, 1, 1), 1, 2, 29, D(2096, 2, 29), D(2096, 2, 29)},
        NextCase{"feb29After2096", D(2096, 3, 1), 1, 2, 29, D(2104, 2, 29), D(2097, 2, 28)},
        NextCase{"feb29In2097", D(2097, 1, 1), 1, 2, 29, D(2104, 2, 29), D(2097, 2, 28)},
        NextCase{"feb29In2099", D(2099, 3, 1), 1, 2, 29, D(2104, 2, 29), D(2100, 2, 28)},
        NextCase{"feb29On2100Feb28", D(2100, 2, 28), 1, 2, 29, D(2104, 2, 29), D(2100, 2, 28)},
        NextCase{"feb29After2100", D(2100, 3, 1), 1, 2, 29, D(2104, 2, 29), D(2101, 2, 28)},
        NextCase{"feb29On2103Feb28", D(2103, 2, 28), 1, 2, 29, D(2104, 2, 29), D(2103, 2, 28)},
        NextCase{"feb29In2104", D(2104, 1, 1), 1, 2, 29, D(2104, 2, 29), D(2104, 2, 29)},
        NextCase{"feb29On2104Feb28", D(2104, 2, 28), 1, 2, 29, D(2104, 2, 29), D(2104, 2, 29)},
        NextCase{"feb28Unaffected", D(2099, 3, 1), 1, 2, 28, D(2100, 2, 28), D(2100, 2, 28)},
        NextCase{"apr31StillNoDay", D(2024, 3, 1), 1, 4, 31, kStale, kStale},
        // Lunar 30ths: lunar 2024..2028 have no 腊月三十; lunar 2021's first month has 29 days.
        NextCase{"lunarNewYearsEve", D(2024, 12, 1), 0, 12, 30, D(2030, 2, 2), D(2025, 1, 28)},
        NextCase{"lunarNewYearsEveThere", D(2023, 12, 1), 0, 12, 30, D(2024, 2, 9), D(2024, 2, 9)},
        // 二月 of lunar 2026 has 29 days: a 30th in the middle of the year.
        NextCase{"secondMonth30", D(2026, 3, 1), 0, 2, 30, D(2027, 4, 6), D(2026, 4, 16)},
        NextCase{"firstMonth30", D(2021, 1, 1), 0, 1, 30, D(2022, 3, 2), D(2021, 3, 12)},
        NextCase{"existing30Unaffected", D(2022, 1, 1), 0, 1, 30, D(2022, 3, 2), D(2022, 3, 2)},
        // Lunar 2017's regular sixth month has 29 days, its leap sixth month 30: the classic search finds
        // the leap month's 30th; the rule keeps a regular-month entry in its own month.
        NextCase{"regular30BesideLeap30", D(2017, 7, 1), 0, 6, 30, D(2017, 8, 21), D(2017, 7, 22)},
        // Leap-month entries: the leap month where the year repeats the entry's month, else the regular.
        NextCase{"leapIn2020", D(2020, 1, 1), 2, 4, 8, D(2020, 5, 30), D(2020, 5, 30)},
        NextCase{"leapNotTheRegularDay", D(2020, 4, 15), 2, 4, 8, D(2020, 5, 30), D(2020, 5, 30)},
        NextCase{"regularEntrySameDay", D(2020, 4, 15), 0, 4, 8, D(2020, 4, 30), D(2020, 4, 30)},
        NextCase{"leapPassedThenRegular", D(2020, 6, 1), 2, 4, 8, D(2021, 5, 19), D(2021, 5, 19)},
        NextCase{"yearWithoutThatLeapMonth", D(2018, 1, 1), 2, 6, 15, D(2018, 7, 27), D(2018, 7, 27)},
        NextCase{"leap30Of30Days", D(2017, 1, 1), 2, 6, 30, D(2017, 8, 21), D(2017, 8, 21)},
        NextCase{"leap29Of30Days", D(2017, 1, 1), 2, 6, 29, D(2017, 8, 20), D(2017, 8, 20)},
        // Lunar 2020's leap fourth month has 29 days, and so have the fourth months of 2021 and 2022; the
        // regular fourth month of 2020 (30 days) is not an occurrence.
        NextCase{"leap30Of29Days", D(2020, 1, 1), 2, 4, 30, D(2023, 6, 17), D(2020, 6, 20)}),
    [](const auto& info) { return std::string(info.param.name); });

// What the rule says of one lunar day, read off the forward conversion alone: is lunar date l an
// occurrence of an entry month/day (isGL 0 or 2) in l's year?
bool Occurs(const clsLunarDateType& l, int isGL, int month, int day, bool shortMonth)
{
    const clsLunar& lunar = clsLunar::Shared();
    if (l.lmonth != month)
        return false;
    const bool inLeapMonth = isGL == 2 && lunar.leapMonth(l.lyear) == month;
    if (l.isLeap != inLeapMonth) {
        // The classic search of a plain lunar 30th that the regular month lacks lands in a following
        // leap month of 30 days.
        return l.isLeap && isGL != 2 && !shortMonth && day == 30 && l.lday == 30 &&
               lunar.monthDays(l.lyear, month) == 29;
    }
    const int length = inLeapMonth ? lunar.leapDays(l.lyear) : lunar.monthDays(l.lyear, month);
    if (day <= length)
        return l.lday == day;
    return shortMonth && day == 30 && l.lday == length;
}

// Every year from 1900 to 2099 that has a leap month, seen from its lunar new year: entries in the
// leap month's number, leap and regular, with and without the rule, against a day-by-day walk.
TEST(LeapMonthOccurrence, EveryLeapYearAgainstADayByDayWalk)
{
    const clsLunar& lunar = clsLunar::Shared();
    std::set<int> leapMonthsSeen;
    int leapOccurrences = 0;
    for (int y = 1900; y <= 2099; ++y) {
        const int leap = lunar.leapMonth(y);
        if (leap == 0)
            continue;
        leapMonthsSeen.insert(leap);
        const Date newYear = y == 1900 ? D(1900, 1, 31) : lunar.GetTheGLDate(int16_t(y), 1, 1);
        for (const int day : {1, 15, 29, 30}) {
            for (const int isGL : {0, 2}) {
                for (const bool shortMonth : {false, true}) {
                    Date expected = kStale;
                    for (Date d = newYear; d <= D(2100, 12, 31); d = AddDays(d, 1)) {
                        if (Occurs(*lunar.GetTheLunarDate(d), isGL, leap, day, shortMonth)) {
                            expected = d;
                            break;
                        }
                    }
                    const Date got =
                        NextDate(newYear, int16_t(isGL), int16_t(leap), int16_t(day), shortMonth);
                    ASSERT_EQ(FormatDate(got), FormatDate(expected))
                        << "year " << y << " isGL " << isGL << " " << leap << "-" << day << " rule "
                        << shortMonth;
                    // The leap month takes the date whenever it has the day (or the rule moves it there).
                    if (isGL == 2 && (day <= lunar.leapDays(y) || shortMonth)) {
                        const auto l = lunar.GetTheLunarDate(got);
                        EXPECT_TRUE(l->isLeap && l->lyear == y) << "year " << y << " " << leap << "-" << day;
                        ++leapOccurrences;
                    }
                }
            }
        }
    }
    EXPECT_EQ(leapMonthsSeen, (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_GT(leapOccurrences, 400);
}

TEST(ShortMonthRuleSwitch, SearchesTrustedDatesAgainEitherWay)
{
    MockClock clock(D(2025, 1, 20));
    Records records("unused", clock);
    ASSERT_TRUE(records.ParseRecordLine(QStringLiteral("3,除夕,0,12,30,0,1899-12-30,1970-1-1")));
    const std::shared_ptr<clsInfoDate> eve = records.CountdownItems().ItemAt(0);
    records.SetShortMonthRule(true);
    records.RefreshAll();
    EXPECT_EQ(eve->NextGLDate, D(2025, 1, 28)); // 8 days ahead: trusted from now on

    records.SetShortMonthRule(false);
    records.RefreshAll();
    EXPECT_EQ(eve->NextGLDate, D(2030, 2, 2));
    records.SetShortMonthRule(true);
    records.RefreshAll();
    EXPECT_EQ(eve->NextGLDate, D(2025, 1, 28));
    // Without a change nothing is searched again: a next date within the window stands.
    eve->NextGLDate = D(2025, 2, 1);
    records.SetShortMonthRule(true);
    records.RefreshAll();
    EXPECT_EQ(eve->NextGLDate, D(2025, 2, 1));
}

TEST(LeapMonthEntry, SaveLoadKeepsIsGL2AndTheAgeCountsLunarYears)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(Records::DataFileName());
    MockClock clock(D(2021, 3, 10));
    {
        Records records(path, clock);
        auto r = std::make_shared<clsInfoDate>();
        r->Tip = QStringLiteral("闰月生");
        r->DateType = 1;
        r->tYear = 2020;
        r->tMonth = 4;
        r->tDay = 8;
        r->isGL = 2;
        r->GLDate = D(2020, 5, 30);
        r->NextGLDate = kStale;
        ASSERT_TRUE(records.AddEntry(r));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(GbkText().Decode(file.readAll()),
              QStringLiteral("1,闰月生,2020,4,8,2,2020-5-30,2021-5-19\r\n"));
    file.close();

    Records reread(path, clock);
    ASSERT_TRUE(reread.LoadData());
    ASSERT_EQ(reread.CountdownItems().Count(), 1);
    const clsInfoDate& r = *reread.CountdownItems().ItemAt(0);
    EXPECT_EQ(std::tuple(r.tYear, r.tMonth, r.tDay, r.isGL), std::tuple(2020, 4, 8, 2));
    EXPECT_EQ(r.GLDate, D(2020, 5, 30));
    EXPECT_EQ(r.NextGLDate, D(2021, 5, 19));
    EXPECT_EQ(r.DayCount, 70);
    EXPECT_FALSE(reread.DataDirty());
    EXPECT_EQ(EntryText(r, true), QStringLiteral("闰月生 2021-5-19 1岁"));
}

} // namespace
} // namespace memvela
