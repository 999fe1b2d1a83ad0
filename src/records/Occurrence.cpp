// Occurrence: next dates and anniversaries, and the engine of Records that keeps day counts and the
// order of the collections.
#include "records/Occurrence.h"

#include "calendar/SolarTerms.h"
#include "calendar/clsLunar.h"
#include "records/DateRule.h"
#include "records/EntryKind.h"
#include "records/Records.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace memvela {

namespace {

// The day of a month of `length` days that an entry's day `day` falls on; 0 when it has none.
int dayInMonth(int day, int length, bool shortMonth)
{
    if (day >= 1 && day <= length)
        return day;
    return shortMonth && day == 30 && length == 29 ? 29 : 0;
}

// The day year y gives a Gregorian month and day; with the short-month rule, 29 February of a common
// year falls on the 28th.
std::optional<Date> gregorianDay(int y, int month, int day, bool shortMonth)
{
    auto d = MakeDate(y, month, day);
    if (!d && shortMonth && month == 2 && day == 29)
        d = MakeDate(y, 2, 28);
    return d;
}

// The day lunar year y gives a lunar entry; kFailureDate when that year has none.
//
// isGL 2 is a day of the leap month: a year whose leap month repeats the entry's month has it there
// (and only there); every other year, like any other lunar entry, has it in the regular month. The
// short-month rule moves a day 30 that the chosen month lacks to its 29th. Without the rule the classic
// search stands, which finds a 30th that the regular month lacks in a following leap month of 30 days;
// for isGL 2 that leap month is never this year's, so there it finds nothing.
Date lunarDay(int y, const clsInfoDate& record, bool shortMonth)
{
    const clsLunar& lunar = clsLunar::Shared();
    if (y < clsLunar::kFirstYear || y > clsLunar::kLastYear)
        return kFailureDate;
    const int16_t year = int16_t(y);
    const int16_t month = record.tMonth;
    const int16_t day = record.tDay;
    if (record.isGL == 2 && lunar.leapMonth(y) == month) {
        if (shortMonth && day == 30)
            return lunar.GetTheLeapGLDate(year, month, int16_t(dayInMonth(day, lunar.leapDays(y), true)));
        return lunar.GetTheLeapGLDate(year, month, day);
    }
    if (shortMonth && day == 30 && month >= 1 && month <= 12)
        return lunar.GetTheGLDate(year, month, int16_t(dayInMonth(day, lunar.monthDays(y, month), true)));
    return lunar.GetTheGLDate(year, month, day);
}

// A one-time entry's one day: its date in its own calendar and year.
std::optional<Date> onlyDay(const clsInfoDate& entry)
{
    if (entry.isGL == 1)
        return MakeDate(entry.tYear, entry.tMonth, entry.tDay);
    const Date d = lunarDay(entry.tYear, entry, false);
    return IsFailureDate(d) ? std::nullopt : std::optional<Date>(d);
}

// The first day on or after today that a rule gives, looking at this Gregorian year and the next (and, for
// a lunar month's end, the lunar year before, whose twelfth month ends in January or February).
std::optional<Occurrence> nextByRule(const clsInfoDate& entry, Date today)
{
    const int thisYear = YearOf(today);
    for (int y = thisYear - 1; y <= thisYear + 1; ++y) {
        std::optional<Date> d;
        switch (FormOf(entry)) {
        case DateForm::LunarMonthEnd: {
            const clsLunar& lunar = clsLunar::Shared();
            if (y < clsLunar::kFirstYear || y > clsLunar::kLastYear)
                continue;
            const Date c =
                lunar.GetTheGLDate(int16_t(y), entry.tMonth, int16_t(lunar.monthDays(y, entry.tMonth)));
            if (!IsFailureDate(c))
                d = c;
            break;
        }
        case DateForm::SolarTerm:
            d = SolarTerms::Day(y, SolarTermOf(entry));
            break;
        case DateForm::NthWeekday: {
            const auto rule = WeekdayRuleOf(entry);
            d = NthWeekdayOf(y, entry.tMonth, rule->nth, rule->weekday);
            break;
        }
        default:
            return std::nullopt;
        }
        if (d && *d >= today)
            return Occurrence{*d, y};
    }
    return std::nullopt;
}

} // namespace

std::optional<Occurrence> NextOccurrence(const clsInfoDate& entry, Date today, const OccurrenceRules& rules)
{
    const int thisYear = YearOf(today);
    if (IsRule(entry))
        return nextByRule(entry, today);
    if (IsOneTime(entry.DateType) && HasYear(entry)) {
        if (const auto d = onlyDay(entry))
            return Occurrence{*d, entry.tYear};
        return std::nullopt;
    }
    if (entry.isGL == 1) {
        for (int y = thisYear; y <= thisYear + 100; ++y) {
            const auto d = gregorianDay(y, entry.tMonth, entry.tDay, rules.shortMonth);
            if (d && *d >= today)
                return Occurrence{*d, y};
        }
        return std::nullopt;
    }
    // One lunar year back first: its twelfth month may fall in January or February. A day 30 can be
    // missing for a few years running, so the search goes on to the end of the table; a month and day
    // that no lunar year has are not searched past the usual three years.
    const bool canExist = entry.tMonth >= 1 && entry.tMonth <= 12 && entry.tDay >= 1 && entry.tDay <= 30;
    const int last = canExist ? std::max(thisYear + 1, clsLunar::kLastYear) : thisYear + 1;
    for (int y = thisYear - 1; y <= last; ++y) {
        const Date d = lunarDay(y, entry, rules.shortMonth);
        if (!IsFailureDate(d) && d >= today)
            return Occurrence{d, y};
    }
    return std::nullopt;
}

int AnniversaryYears(const clsInfoDate& entry, Date today, const OccurrenceRules& rules)
{
    if (!HasYear(entry))
        return 0;
    if (entry.isGL == 1) {
        const int y = YearOf(today);
        const auto day = gregorianDay(y, MonthOf(entry.GLDate), DayOf(entry.GLDate), rules.shortMonth);
        return day == today ? y - YearOf(entry.GLDate) : 0;
    }
    const clsLunar& lunar = clsLunar::Shared();
    const auto l = lunar.GetTheLunarDate(today);
    if (!l || l->isLeap || l->lmonth != entry.tMonth)
        return 0;
    const bool onIt =
        dayInMonth(entry.tDay, lunar.monthDays(l->lyear, l->lmonth), rules.shortMonth) == l->lday;
    return onIt ? l->lyear - entry.tYear : 0;
}

void Records::UpdateOccurrence(clsInfoDate& record)
{
    // Not value_or: that would read the clock for every entry of a refresh.
    const Date today = m_refreshDay ? *m_refreshDay : m_clock.Today();
    if (IsCountUp(record.DateType)) {
        // The entry's own date is day 1.
        record.DayCount = DayDiff(today, record.GLDate) + 1;
        return;
    }
    const int days = DayDiff(record.NextGLDate, today);
    // A next date from today to 350 days ahead is trusted as it stands. Finding the same date again is
    // no change: an unchanged file is not rewritten.
    // A one-time entry's day is found again every time: it stays put once past, and finding it costs
    // little.
    if (days < 0 || days > 350 || m_searchAll || IsOneTime(record.DateType)) {
        const auto next = NextOccurrence(record, today, OccurrenceRules{m_shortMonth});
        if (next && next->day != record.NextGLDate) {
            record.NextGLDate = next->day;
            m_dirty = true;
        }
    }
    record.DayCount = DayDiff(record.NextGLDate, today);
}

int Records::SortKey(const clsInfoDate& r)
{
    // Past one-time entries after every coming date, the most recent first.
    constexpr int kPast = 1 << 29;
    if (IsOneTime(r.DateType) && r.DayCount < 0)
        return kPast + std::min(-r.DayCount, kPast);
    return r.DayCount;
}

void Records::SetShortMonthRule(bool on)
{
    if (on != m_shortMonth)
        m_searchAll = true;
    m_shortMonth = on;
}

void Records::RefreshAll()
{
    LastRefreshDate = m_clock.Today();
    m_refreshDay = LastRefreshDate;
    for (int i = 0; i < m_countdown.Count(); ++i)
        UpdateOccurrence(*m_countdown.ItemAt(i));
    for (int i = 0; i < m_countUp.Count(); ++i)
        UpdateOccurrence(*m_countUp.ItemAt(i));
    m_refreshDay.reset();
    m_searchAll = false;
    SortByDayCount(m_countUp);
    SortByDayCount(m_countdown);
}

void Records::SortByDayCount(KeyedList<clsInfoDate>& c)
{
    // A stable sort gives the order of taking the first smallest count again and again.
    c.SortAndRenumber([](const clsInfoDate& r) { return SortKey(r); });
}

} // namespace memvela
