// A literal, unoptimised transcription of the classic conversions: a year walk over year lengths, a
// month walk over month lengths, and the 75-day window search for the inverse. The engine's table-driven
// conversions must give exactly these results; tests and benchmarks compare against it.
#pragma once

#include "calendar/clsLunar.h"

#include <memory>
#include <string>

namespace memvela::plain {

inline std::shared_ptr<clsLunarDateType> GetTheLunarDate(const clsLunar& lunar, Date theDate)
{
    const int gy = YearOf(theDate);
    if (gy < 1900 || gy > 2100)
        return nullptr;
    auto r = std::make_shared<clsLunarDateType>();
    int temp = 0;
    int offset = DayDiff(theDate, *ParseDate("1900-1-31"));
    int y = 1900;
    for (; y <= 2099; ++y) {
        if (offset <= 0)
            break;
        temp = lunar.lYearDays(y);
        offset -= temp;
    }
    if (offset < 0) {
        offset += temp;
        --y;
    }
    r->lyear = int16_t(y);
    const int leap = lunar.leapMonth(y);
    r->isLeap = false;
    int i = 1;
    for (; i <= 12; ++i) {
        if (offset <= 0)
            break;
        if (leap > 0 && i == leap + 1 && !r->isLeap) {
            --i;
            r->isLeap = true;
            temp = lunar.leapDays(r->lyear);
        } else {
            temp = lunar.monthDays(r->lyear, i);
        }
        if (r->isLeap && i == leap + 1)
            r->isLeap = false;
        offset -= temp;
    }
    if (offset == 0 && leap > 0 && i == leap + 1) {
        if (r->isLeap) {
            r->isLeap = false;
        } else {
            r->isLeap = true;
            --i;
        }
    }
    if (offset < 0) {
        offset += temp;
        --i;
    }
    r->lmonth = uint8_t(i);
    r->lday = uint8_t(offset + 1);
    r->ldate = std::to_string(r->lyear) + "-" + std::to_string(r->lmonth) + "-" + std::to_string(r->lday);
    return r;
}

// convert(date) is GetTheLunarDate (plain or memoised); any exception it throws ends the search.
template <class Convert> Date GetTheGLDate(Convert&& convert, int16_t tYear, int16_t tMonth, int16_t tDay)
{
    try {
        const int d = tDay > 28 ? 28 : tDay;
        const auto start =
            ParseDate(std::to_string(tYear) + "-" + std::to_string(tMonth) + "-" + std::to_string(d));
        if (!start)
            return kFailureDate;
        const std::string target =
            std::to_string(tYear) + "-" + std::to_string(tMonth) + "-" + std::to_string(tDay);
        Date candidate = AddDays(*start, -5);
        for (int n = 0; n < 75; ++n) {
            const auto r = convert(candidate);
            if (!r)
                return kFailureDate;
            if (r->ldate == target)
                return candidate;
            candidate = AddDays(candidate, 1);
        }
        return kFailureDate;
    } catch (...) {
        return kFailureDate;
    }
}

inline Date GetTheGLDate(const clsLunar& lunar, int16_t tYear, int16_t tMonth, int16_t tDay)
{
    return GetTheGLDate([&](Date d) { return GetTheLunarDate(lunar, d); }, tYear, tMonth, tDay);
}

} // namespace memvela::plain
