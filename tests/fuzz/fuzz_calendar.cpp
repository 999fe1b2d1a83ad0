// Both calendar conversions on arbitrary days and lunar dates, each checked by the way back.
#include "calendar/clsLunar.h"

#include <cstdlib>
#include <cstring>

using namespace memvela;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10)
        return 0;
    const clsLunar& lunar = clsLunar::Shared();

    // Gregorian day -> lunar date -> Gregorian day.
    int32_t offset;
    std::memcpy(&offset, data, 4);
    const Date day = Date{std::chrono::days{offset % 120000}}; // about 1641..2298
    const std::string text = FormatDate(day);
    if (ParseDate(text) != day && YearOf(day) > 0)
        std::abort();
    if (const auto l = lunar.GetTheLunarDate(day)) {
        if (l->lmonth < 1 || l->lmonth > 12 || l->lday < 1 || l->lday > 30)
            std::abort();
        // The way back searches a window of days around the month; it may find nothing at the
        // ends of the table, but never another day.
        const Date back = lunar.GetTheGLDate(l->lyear, l->lmonth, l->lday);
        if (!l->isLeap && back != day && !(IsFailureDate(back) && (l->lyear == 1900 || l->lyear == 2100)))
            std::abort();
    } else if (day >= *MakeDate(1900, 1, 31) && day <= *MakeDate(2100, 12, 31)) {
        std::abort(); // every day from lunar 1900-1-1 to the end of 2100 has a lunar date
    }

    // Lunar date -> Gregorian day -> the same lunar date.
    int16_t y, m, d;
    std::memcpy(&y, data + 4, 2);
    std::memcpy(&m, data + 6, 2);
    std::memcpy(&d, data + 8, 2);
    y = int16_t(1880 + (y & 0xFF));
    m = int16_t(m % 16);
    d = int16_t(d % 34);
    const Date found = lunar.GetTheGLDate(y, m, d);
    if (!IsFailureDate(found)) {
        const auto back = lunar.GetTheLunarDate(found);
        if (!back || back->lyear != y || back->lmonth != m || back->lday != d)
            std::abort();
    }
    return 0;
}
