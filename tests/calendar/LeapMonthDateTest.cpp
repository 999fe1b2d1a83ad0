// The inverse conversion into a leap month: named days, and every lunar year x month x day against the
// leap-month days that the forward conversion finds on a sweep over the whole range.
#include "calendar/clsLunar.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <tuple>

namespace memvela {
namespace {

TEST(LeapMonthDate, NamedDays)
{
    const clsLunar& lunar = clsLunar::Shared();
    struct Case {
        int y, m, d;
        const char* expected; // "" for the failure date
    } const cases[] = {
        {2020, 4, 8, "2020-5-30"},  {2020, 4, 1, "2020-5-23"},
        {2020, 4, 29, "2020-6-20"}, {2023, 2, 1, "2023-3-22"},
        {2017, 6, 30, "2017-8-21"}, {2033, 11, 1, "2033-12-22"},
        {1900, 8, 1, "1900-9-24"},  {2099, 2, 29, "2099-4-19"},
        {2020, 4, 30, ""}, // that leap month has 29 days
        {2020, 5, 1, ""},  // 2020 repeats the fourth month, not the fifth
        {2021, 4, 1, ""},  // no leap month at all
        {2020, 4, 0, ""},           {2020, 4, -1, ""},
        {1899, 8, 1, ""},           {2101, 1, 1, ""},
        {INT16_MIN, 4, 1, ""},      {INT16_MAX, 4, 1, ""},
    };
    for (const Case& c : cases) {
        const Date d = lunar.GetTheLeapGLDate(int16_t(c.y), int16_t(c.m), int16_t(c.d));
        EXPECT_EQ(IsFailureDate(d) ? std::string() : FormatDate(d), c.expected)
            << c.y << "-" << c.m << "-" << c.d;
    }
    // The regular-month search keeps its own answers beside it.
    EXPECT_EQ(FormatDate(lunar.GetTheGLDate(2020, 4, 8)), "2020-4-30");
    EXPECT_EQ(FormatDate(lunar.GetTheGLDate(2017, 6, 30)), "2017-8-21");
}

TEST(LeapMonthDate, EveryTripleMatchesTheSweep)
{
    const clsLunar& lunar = clsLunar::Shared();
    std::map<std::tuple<int, int, int>, Date> leapDays;
    for (Date d = *MakeDate(1900, 1, 31); d <= *MakeDate(2100, 12, 31); d = AddDays(d, 1)) {
        const auto l = lunar.GetTheLunarDate(d);
        ASSERT_TRUE(l);
        if (l->isLeap)
            leapDays.emplace(std::tuple(int(l->lyear), int(l->lmonth), int(l->lday)), d);
    }
    size_t found = 0;
    for (int y = 1899; y <= 2101; ++y) {
        for (int m = -1; m <= 14; ++m) {
            for (int day = -1; day <= 32; ++day) {
                const Date got = lunar.GetTheLeapGLDate(int16_t(y), int16_t(m), int16_t(day));
                const auto it = leapDays.find(std::tuple(y, m, day));
                if (it == leapDays.end()) {
                    ASSERT_TRUE(IsFailureDate(got)) << y << "-" << m << "-" << day << " " << FormatDate(got);
                } else {
                    ASSERT_EQ(got, it->second) << y << "-" << m << "-" << day;
                    ++found;
                }
            }
        }
    }
    EXPECT_EQ(found, leapDays.size());
}

} // namespace
} // namespace memvela
