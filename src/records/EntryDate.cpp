// EntryDate: the date rules of a new entry.
#include "records/EntryDate.h"

#include "calendar/clsLunar.h"

namespace memvela {

std::optional<Date> LeapMonthGLDate(int year, int month, int day)
{
    if (year < clsLunar::kFirstYear || year > clsLunar::kLastYear || day < 1)
        return std::nullopt;
    const clsLunar& lunar = clsLunar::Shared();
    if (lunar.leapMonth(year) != month || day > lunar.leapDays(year))
        return std::nullopt;
    // The leap month follows the regular month of its number at once.
    const Date regularFirst = lunar.GetTheGLDate(int16_t(year), int16_t(month), 1);
    if (IsFailureDate(regularFirst))
        return std::nullopt;
    return AddDays(regularFirst, lunar.monthDays(year, month) + day - 1);
}

std::optional<Date> EntryGLDate(int year, int month, int day, int isGL, QString* why)
{
    const auto refuse = [why](const char16_t* text) {
        if (why)
            *why = QString::fromUtf16(text);
        return std::nullopt;
    };
    if (year > 2100)
        return refuse(u"年份不能超过2100年");
    std::optional<Date> date;
    if (isGL == 1) {
        date = MakeDate(year, month, day);
    } else if (isGL == 2) {
        date = LeapMonthGLDate(year, month, day);
    } else if (year >= INT16_MIN && year <= INT16_MAX && month >= INT16_MIN && month <= INT16_MAX &&
               day >= INT16_MIN && day <= INT16_MAX) {
        const Date d = clsLunar::Shared().GetTheGLDate(int16_t(year), int16_t(month), int16_t(day));
        if (!IsFailureDate(d))
            date = d;
    }
    if (!date)
        return refuse(u"日期不存在!");
    return date;
}

} // namespace memvela
