// SolarTerms: the 24 solar terms (节气), each the day on which the Sun's apparent longitude reaches its
// multiple of 15 degrees, in China's time (UTC+8), for the years 1900-2100. Exports SolarTerms (the day
// of a term, its name, its typical day) and the generated table behind it.
#pragma once

#include "calendar/DateValue.h"

#include <optional>
#include <string_view>

namespace memvela {

struct SolarTerms {
    static constexpr int kFirstYear = 1900;
    static constexpr int kLastYear = 2100;
    static constexpr int kCount = 24;
    // Terms are numbered from 小寒 (0, early January) to 冬至 (23): term k falls in month k / 2 + 1, the
    // even one early in the month (days 3..9), the odd one late (days 18..24).
    static constexpr int MonthOf(int term) { return term / 2 + 1; }
    // The Sun's longitude at the term, in degrees: 小寒 285, 春分 0, 冬至 270.
    static constexpr int LongitudeOf(int term) { return (285 + 15 * term) % 360; }

    // The term's day in year `year`; nothing outside 1900-2100 or for a term outside 0..23.
    static std::optional<Date> Day(int year, int term);
    // "清明"; empty for a term outside 0..23.
    static std::string_view Name(int term);
    // The term whose name is `name`, or -1.
    static int Find(std::string_view name);
    // The day of the month the term falls on most often over 1900-2100 (清明 5, 冬至 22): what an entry
    // keeps in its day field, so that a reader that knows no terms still shows a day near the right one.
    static int TypicalDay(int term);
    // The term that a month and a day name: the month's early term for a day up to 15, its late one after.
    static constexpr int TermOf(int month, int day) { return (month - 1) * 2 + (day > 15 ? 1 : 0); }
};

// Generated (scripts/gen-solar-terms): the day of the month of each term, by year from 1900.
extern const unsigned char kSolarTermDays[SolarTerms::kLastYear - SolarTerms::kFirstYear + 1][24];

} // namespace memvela
