// Known dates both ways, the range edges, the year queries, the Chinese wording, and the date text form.
#include "calendar/DateValue.h"
#include "calendar/clsLunar.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace memvela {
namespace {

// Dereferences the optional unchecked, so it is used only with dates the test knows are valid.
Date D(int y, int m, int d)
{
    return *MakeDate(y, m, d);
}

const clsLunar& lunar()
{
    return clsLunar::Shared();
}

TEST(DateValue, TextFormRoundTripsAndRejectsWhatIsNoDate)
{
    EXPECT_EQ(FormatDate(D(2013, 5, 1)), "2013-5-1");
    EXPECT_EQ(FormatDate(D(2000, 9, 12)), "2000-9-12");
    // Also pins the text of both special dates, and checks that the failure text parses back to
    // the failure date.
    EXPECT_EQ(FormatDate(kZeroDate), "1899-12-30");
    EXPECT_EQ(FormatDate(kFailureDate), "9999-1-1");
    EXPECT_TRUE(IsFailureDate(*ParseDate("9999-1-1")));

    // Covers padding, the 1900 century rule, out-of-range fields, surrounding spaces, other
    // separators, signs, years of five or more digits and a year too large for an int.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"2013-5-1", true},
        {"2013-05-01", true},
        {"2000-2-29", true},
        {"1-1-1", true},
        {"2001-2-30", false},
        {"1900-2-29", false},
        {"2013-13-1", false},
        {"2013-0-1", false},
        {"2013-5-0", false},
        {"2013-5", false},
        {"", false},
        {" 2013-5-1", false},
        {"2013-5-1 ", false},
        {"2013/5/1", false},
        {"-1-1-1", false},
        {"10000-1-1", false},
        {"2013-+5-1", false},
        {"2013--5-1", false},
        {"99999999999-1-1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDate(c.text).has_value(), c.valid) << c.text;
    EXPECT_EQ(*ParseDate("2013-05-01"), D(2013, 5, 1));
    // The first argument minus the second. AddDays crosses February 2020, which has 29 days: 28 +
    // 2 lands on March 1.
    EXPECT_EQ(DayDiff(D(2020, 1, 1), D(2019, 12, 31)), 1);
    EXPECT_EQ(AddDays(D(2020, 2, 28), 2), D(2020, 3, 1));
}

TEST(YearTable, QueriesOfKnownYears)
{
    struct Case {
        // yearDays is the sum of the month lengths, leap month included. In 2020, 355 regular days
        // plus a 29-day leap month give 384.
        int y, leapMonth, leapDays, yearDays;
    } cases[] = {
        {1900, 8, 29, 384}, {1906, 4, 30, 384}, {1907, 0, 0, 354}, {2000, 0, 0, 354},
        {2020, 4, 29, 384}, {2023, 2, 29, 384}, {2100, 0, 0, 354},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lunar().leapMonth(c.y), c.leapMonth) << c.y;
        EXPECT_EQ(lunar().leapDays(c.y), c.leapDays) << c.y;
        EXPECT_EQ(lunar().lYearDays(c.y), c.yearDays) << c.y;
    }
    EXPECT_EQ(lunar().monthDays(1900, 1), 29);
    EXPECT_EQ(lunar().monthDays(2000, 1), 30);
    EXPECT_EQ(lunar().monthDays(2023, 2), 30);
    // The ordinary months of 2100 one by one, checked against the table's last full year.
    const int months2100[] = {30, 30, 29, 30, 29, 30, 29, 30, 29, 29, 30, 29};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(lunar().monthDays(2100, m), months2100[m - 1]) << m;
}

TEST(YearTable, EveryYearHasAPlausibleShape)
{
    int withoutLeap = 0;
    // A year without a leap month has 353 to 355 days, a year with one has 383 to 385, and the
    // leap month lies between 2 and 11.
    for (int y = 1900; y <= 2100; ++y) {
        const int leap = lunar().leapMonth(y);
        const int days = lunar().lYearDays(y);
        if (leap == 0) {
            ++withoutLeap;
            EXPECT_TRUE(days >= 353 && days <= 355) << y;
        } else {
            EXPECT_TRUE(leap >= 2 && leap <= 11) << y;
            EXPECT_TRUE(days >= 383 && days <= 385) << y;
        }
    }
    // 127 of the 201 years from 1900 to 2100 have no leap month, so 74 have one.
    EXPECT_EQ(withoutLeap, 127);
}

TEST(YearTable, YearsOutsideTheTableThrow)
{
    EXPECT_THROW(lunar().leapMonth(1899), std::out_of_range);
    EXPECT_THROW(lunar().leapDays(1899), std::out_of_range);
    EXPECT_THROW(lunar().monthDays(1899, 1), std::out_of_range);
    EXPECT_THROW(lunar().lYearDays(1899), std::out_of_range);
    EXPECT_THROW(lunar().lYearDays(2102), std::out_of_range);
    // 2101 is still in the table, although 2101-1-1 converts to nothing.
    EXPECT_NO_THROW(lunar().lYearDays(2101));
}

// Gregorian day <-> lunar day. `inverse` is false where the lunar text also names an earlier day of the
// regular month, which the inverse search finds first.
struct KnownDate {
    Date gregorian;
    int lyear, lmonth, lday;
    // True when the day lies in the leap month that repeats lmonth.
    bool isLeap;
    bool inverse;
};

class KnownDates : public ::testing::TestWithParam<KnownDate> {};

TEST_P(KnownDates, ConvertBothWays)
{
    const KnownDate& k = GetParam();
    const auto r = lunar().GetTheLunarDate(k.gregorian);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lyear, k.lyear);
    EXPECT_EQ(r->lmonth, k.lmonth);
    EXPECT_EQ(r->lday, k.lday);
    EXPECT_EQ(r->isLeap, k.isLeap);
    // The text form carries no leap mark, so a leap day and the regular day of the same number
    // share it.
    EXPECT_EQ(r->ldate,
              std::to_string(k.lyear) + "-" + std::to_string(k.lmonth) + "-" + std::to_string(k.lday));
    // Compared as text, so a mismatch prints both dates.
    if (k.inverse) {
        EXPECT_EQ(FormatDate(lunar().GetTheGLDate(k.lyear, k.lmonth, k.lday)), FormatDate(k.gregorian));
    }
}

// 2017-8-21 keeps inverse true: the regular sixth month has no 30th, so the search can only find
// the leap day.
INSTANTIATE_TEST_SUITE_P(
    Calendar, KnownDates,
    ::testing::Values(KnownDate{D(1900, 1, 31), 1900, 1, 1, false, false}, // window starts before 1900-1-31
                      KnownDate{D(1900, 3, 5), 1900, 2, 5, false, true},
                      KnownDate{D(2000, 2, 5), 2000, 1, 1, false, true},
                      KnownDate{D(2024, 2, 10), 2024, 1, 1, false, true},
                      KnownDate{D(2024, 2, 9), 2023, 12, 30, false, true},
                      KnownDate{D(2020, 4, 23), 2020, 4, 1, false, true},
                      KnownDate{D(2020, 5, 23), 2020, 4, 1, true, false},
                      KnownDate{D(2020, 6, 21), 2020, 5, 1, false, true},
                      KnownDate{D(2023, 3, 21), 2023, 2, 30, false, true},
                      KnownDate{D(2023, 3, 22), 2023, 2, 1, true, false},
                      KnownDate{D(2017, 7, 22), 2017, 6, 29, false, true},
                      KnownDate{D(2017, 8, 21), 2017, 6, 30, true, true}, // the regular sixth month has 29
                      KnownDate{D(2100, 2, 8), 2099, 12, 30, false, true},
                      KnownDate{D(2100, 2, 9), 2100, 1, 1, false, true},
                      KnownDate{D(2100, 12, 31), 2100, 12, 1, false, true},
                      // The four years whose codes were mended: the first day of the lengthened month
                      // and the last day of the month before it.
                      KnownDate{D(1906, 4, 23), 1906, 3, 30, false, true},
                      KnownDate{D(1906, 4, 24), 1906, 4, 1, false, true},
                      KnownDate{D(1914, 11, 16), 1914, 9, 29, false, true},
                      KnownDate{D(1914, 11, 17), 1914, 10, 1, false, true},
                      KnownDate{D(2089, 9, 3), 2089, 7, 29, false, true},
                      KnownDate{D(2089, 9, 4), 2089, 8, 1, false, true},
                      KnownDate{D(2097, 8, 6), 2097, 6, 29, false, true},
                      KnownDate{D(2097, 8, 7), 2097, 7, 1, false, true}));

TEST(Conversion, RangeEdges)
{
    // Outside the table the converter answers nullptr rather than throwing.
    EXPECT_EQ(lunar().GetTheLunarDate(D(1899, 12, 31)), nullptr);
    EXPECT_EQ(lunar().GetTheLunarDate(D(2101, 1, 1)), nullptr);
    // Before lunar new year 1900: no lunar date, and no exception either.
    EXPECT_EQ(lunar().GetTheLunarDate(D(1900, 1, 30)), nullptr);
    EXPECT_EQ(lunar().GetTheLunarDate(D(1900, 1, 1)), nullptr);
    EXPECT_NE(lunar().GetTheLunarDate(D(1900, 1, 31)), nullptr);

    // Lunar days that do not exist, fields out of range, years outside the table, and early 1900
    // days the search does not reach all yield the failure date.
    struct Missing {
        int16_t y, m, d;
    } missing[] = {
        {2021, 1, 30}, {2100, 12, 2}, {1900, 1, 1},  {1900, 1, 29}, {1900, 2, 4}, {2020, 0, 1},
        {2020, 13, 1}, {2020, 1, 0},  {2020, 1, 31}, {1899, 12, 1}, {2101, 1, 1}, {-1, 1, 1},
    };
    for (const Missing& m : missing)
        EXPECT_TRUE(IsFailureDate(lunar().GetTheGLDate(m.y, m.m, m.d))) << m.y << "-" << m.m << "-" << m.d;
}

TEST(Wording, MonthsAndDays)
{
    // The eleventh and twelfth months have their own names instead of counted ones.
    const char* months[] = {"正月", "二月", "三月", "四月", "五月", "六月",
                            "七月", "八月", "九月", "十月", "冬月", "腊月"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(lunar().HanZiYue(m), months[m - 1]) << m;
    // Days 1 to 10 take the 初 prefix, days 21 to 29 take 廿, and 20 and 30 are written in full.
    const char* days[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                          "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                          "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
    for (int d = 1; d <= 30; ++d)
        EXPECT_EQ(lunar().HanZiDay(d), days[d - 1]) << d;
}

} // namespace
} // namespace memvela
