// EntryDate: the date rules of a new entry.
#include "records/EntryDate.h"

#include "calendar/clsLunar.h"

namespace memvela {

// The 2100 limit is checked before any conversion. A lunar date outside the int16_t range is
// refused like a failure date from clsLunar: date stays empty and the message is 日期不存在.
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
    } else if (year >= INT16_MIN && year <= INT16_MAX && month >= INT16_MIN && month <= INT16_MAX &&
               day >= INT16_MIN && day <= INT16_MAX) {
        const clsLunar& lunar = clsLunar::Shared();
        const Date d = isGL == 2 ? lunar.GetTheLeapGLDate(int16_t(year), int16_t(month), int16_t(day))
                                 : lunar.GetTheGLDate(int16_t(year), int16_t(month), int16_t(day));
        if (!IsFailureDate(d))
            date = d;
    }
    if (!date)
        return refuse(u"日期不存在!");
    return date;
}

} // namespace memvela
