// Date values over std::chrono: forming, splitting, writing and reading the "2013-5-1" form.
#include "calendar/DateValue.h"

namespace memvela {

using namespace std::chrono;

std::optional<Date> MakeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                             std::chrono::day{unsigned(day)}};
    if (!ymd.ok())
        return std::nullopt;
    return sys_days{ymd};
}

int YearOf(Date d)
{
    return int(year_month_day{d}.year());
}
int MonthOf(Date d)
{
    return int(unsigned(year_month_day{d}.month()));
}
int DayOf(Date d)
{
    return int(unsigned(year_month_day{d}.day()));
}

std::string FormatYmd(int year, int month, int day)
{
    std::string text = std::to_string(year);
    text += '-';
    text += std::to_string(month);
    text += '-';
    text += std::to_string(day);
    return text;
}

std::string FormatDate(Date d)
{
    const year_month_day ymd{d};
    return FormatYmd(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())));
}

std::optional<Date> ParseDate(std::string_view text)
{
    unsigned parts[3];
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == end || *p != '-')
                return std::nullopt;
            ++p;
        }
        const char* start = p;
        unsigned value = 0; // wraps on a long run, which is refused below
        for (; p != end && unsigned(*p - '0') < 10; ++p)
            value = value * 10 + unsigned(*p - '0');
        // Up to 9 digits always fits an int; longer runs are no date we write.
        if (p == start || p - start > 9)
            return std::nullopt;
        parts[i] = value;
    }
    if (p != end)
        return std::nullopt;
    return MakeDate(int(parts[0]), int(parts[1]), int(parts[2]));
}

} // namespace memvela
