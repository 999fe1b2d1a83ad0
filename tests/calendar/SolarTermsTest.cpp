// The solar term table against a second computation of its own: Meeus' low-accuracy solar theory (the
// mean longitude and the equation of the centre, with the largest nutation and aberration terms) and
// Delta T interpolated from observed yearly values. That theory is good to about 0.01 degree, some
// fifteen minutes of time (against the table, never more than seven); a term that it puts within kTolerance
// of a midnight may fall on either side of it there, and the table (from the truncated VSOP87 series, a
// hundred times finer) decides.
#include "calendar/SolarTerms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace memvela {
namespace {

constexpr double kPi = 3.14159265358979323846;

double rad(double degrees)
{
    return degrees * kPi / 180.0;
}

// The Sun's apparent longitude in degrees, [0, 360), at Julian Ephemeris Day jde (Meeus ch. 25, low
// accuracy).
double lowAccuracyLongitude(double jde)
{
    const double t = (jde - 2451545.0) / 36525.0;
    const double l0 = 280.46646 + 36000.76983 * t + 0.0003032 * t * t;
    const double m = 357.52911 + 35999.05029 * t - 0.0001537 * t * t;
    const double c = (1.914602 - 0.004817 * t - 0.000014 * t * t) * std::sin(rad(m)) +
                     (0.019993 - 0.000101 * t) * std::sin(rad(2 * m)) + 0.000289 * std::sin(rad(3 * m));
    const double omega = 125.04 - 1934.136 * t;
    const double lambda = l0 + c - 0.00569 - 0.00478 * std::sin(rad(omega));
    return std::fmod(std::fmod(lambda, 360.0) + 360.0, 360.0);
}

// TT - UT in seconds, interpolated between yearly values observed (to 2020) and projected.
double deltaT(double year)
{
    static const double table[][2] = {{1900, -2.7}, {1910, 10.4}, {1920, 21.2}, {1930, 24.0}, {1940, 24.3},
                                      {1950, 29.2}, {1960, 33.2}, {1970, 40.2}, {1980, 50.5}, {1990, 56.9},
                                      {2000, 63.8}, {2010, 66.1}, {2020, 69.4}, {2050, 93.0}, {2100, 203.0}};
    const int n = int(sizeof table / sizeof table[0]);
    for (int i = 1; i < n; ++i) {
        if (year <= table[i][0] || i == n - 1) {
            const double f = (year - table[i - 1][0]) / (table[i][0] - table[i - 1][0]);
            return table[i - 1][1] + f * (table[i][1] - table[i - 1][1]);
        }
    }
    return 0;
}

// Julian Day (UT) of 00:00 in China (UTC+8) on a Gregorian date.
double chinaMidnight(Date d)
{
    // 1970-01-01 00:00 UT is Julian Day 2440587.5.
    return 2440587.5 + double(d.time_since_epoch().count()) - 8.0 / 24.0;
}

// Minutes that the longitude at UT Julian Day `jd` lies past the target (negative: before it).
double minutesPast(double jd, double target)
{
    const double jde = jd + deltaT(2000.0 + (jd - 2451545.0) / 365.25) / 86400.0;
    const double diff = std::remainder(lowAccuracyLongitude(jde) - target, 360.0);
    return diff / (360.0 / 365.2422) * 1440.0;
}

constexpr double kTolerance = 10.0; // minutes

TEST(SolarTerms, EveryTermOfEveryYearFallsOnTheDayTheSunReachesItsLongitude)
{
    int nearMidnight = 0;
    double worst = 0;
    for (int year = SolarTerms::kFirstYear; year <= SolarTerms::kLastYear; ++year) {
        for (int term = 0; term < SolarTerms::kCount; ++term) {
            const auto day = SolarTerms::Day(year, term);
            ASSERT_TRUE(day) << year << " " << term;
            ASSERT_EQ(YearOf(*day), year);
            ASSERT_EQ(MonthOf(*day), SolarTerms::MonthOf(term));
            // Before the term at the day's first midnight, past it at the next.
            const double target = SolarTerms::LongitudeOf(term);
            const double atStart = minutesPast(chinaMidnight(*day), target);
            const double atEnd = minutesPast(chinaMidnight(AddDays(*day, 1)), target);
            const double outside = std::max(atStart, -atEnd); // > 0: the moment lies outside the day
            worst = std::max(worst, outside);
            if (outside > 0) {
                ++nearMidnight;
                std::printf("%s %s: the low-accuracy theory puts it %.1f minutes across midnight\n",
                            FormatDate(*day).c_str(), std::string(SolarTerms::Name(term)).c_str(), outside);
                EXPECT_LT(outside, kTolerance)
                    << FormatDate(*day) << " " << SolarTerms::Name(term) << ": " << outside << " minutes off";
            }
        }
    }
    std::printf("terms the low-accuracy theory puts across a midnight: %d, at most %.1f minutes\n",
                nearMidnight, worst);
    // The two theories agree to a few minutes, so only a few of the 4,824 terms lie that near a midnight.
    EXPECT_LT(nearMidnight, 30);
}

TEST(SolarTerms, KnownDaysNamesAndTheRangeEdges)
{
    struct Case {
        int year, month, day;
        const char* name;
    } cases[] = {
        {2024, 2, 4, "立春"},   {2024, 4, 4, "清明"},   {2024, 12, 21, "冬至"}, {2023, 12, 22, "冬至"},
        {2021, 12, 21, "冬至"}, {2025, 4, 4, "清明"},   {2025, 3, 20, "春分"},  {2008, 5, 21, "小满"},
        {1900, 1, 6, "小寒"},   {2100, 12, 22, "冬至"}, {2026, 2, 18, "雨水"},
    };
    for (const Case& c : cases) {
        const int term = SolarTerms::Find(c.name);
        ASSERT_GE(term, 0) << c.name;
        EXPECT_EQ(SolarTerms::Day(c.year, term), MakeDate(c.year, c.month, c.day)) << c.year << " " << c.name;
        EXPECT_EQ(SolarTerms::TermOf(c.month, c.day), term) << c.name;
    }
    EXPECT_EQ(SolarTerms::Find("端午"), -1);
    EXPECT_EQ(SolarTerms::Name(24), "");
    EXPECT_FALSE(SolarTerms::Day(1899, 0));
    EXPECT_FALSE(SolarTerms::Day(2101, 0));
    EXPECT_FALSE(SolarTerms::Day(2000, -1));
    EXPECT_FALSE(SolarTerms::Day(2000, 24));
    // A term's typical day names the term again, whatever the year.
    for (int term = 0; term < SolarTerms::kCount; ++term)
        EXPECT_EQ(SolarTerms::TermOf(SolarTerms::MonthOf(term), SolarTerms::TypicalDay(term)), term);
}

} // namespace
} // namespace memvela
