// Date values: whole calendar days without a time of day, and their "2013-5-1" text form.
// Exports Date, the zero and failure dates, and small pure helpers on them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace memvela {

using Date = std::chrono::sys_days;

// Day 0 of the classic serial date count; the value of a date field that was never set.
inline constexpr Date kZeroDate = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};
// What a lunar look-up answers when the day does not exist; recognised by its year 9999.
inline constexpr Date kFailureDate = std::chrono::sys_days{std::chrono::year{9999} / 1 / 1};

// A valid Gregorian date for years 1..9999, month 1..12, day within the month; nothing otherwise.
std::optional<Date> MakeDate(int year, int month, int day);

inline Date AddDays(Date d, int days)
{
    return d + std::chrono::days{days};
}

// later - earlier, in whole days.
inline int DayDiff(Date later, Date earlier)
{
    return static_cast<int>((later - earlier).count());
}

int YearOf(Date d);
int MonthOf(Date d);
int DayOf(Date d);

inline bool IsFailureDate(Date d)
{
    return YearOf(d) == 9999;
}

// "2013-5-1": decimal numbers without leading zeros joined by "-".
std::string FormatDate(Date d);
std::string FormatYmd(int year, int month, int day);

// Reads the "-" form strictly: three runs of decimal digits (leading zeros allowed, no signs or blanks),
// a valid date as MakeDate takes it.
std::optional<Date> ParseDate(std::string_view text);

} // namespace memvela
