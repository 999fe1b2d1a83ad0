// The lunar calendar engine: the year table (one 16-bit code a lunar year, 1900..2101), its length
// queries, the conversions in both directions (the inverse also into a leap month), and the Chinese
// names of lunar months and days.
//
// The conversions answer from month-start tables laid out once in InitData; their results are those of
// the classic walk (year lengths, then month lengths, from lunar 1900-1-1 = 1900-01-31) and of the 75-day
// window search for the inverse, failure cases included.
#include "calendar/clsLunar.h"

#include <algorithm>
#include <stdexcept>

namespace memvela {

namespace {

// Year code layout: bits 15..4 are regular months 1..12 (set = 30 days, clear = 29); bits 3..0 the leap
// month, 0 or 15 for none. The leap month's length lives in the next year's code: 30 days when its low
// nibble is 15. Four codes differ from the often-copied table, where two neighbouring month lengths were
// swapped (1906, 1914, 2089, 2097); these agree with the observatory tables.
constexpr uint16_t kYearCodes[202] = {
    0x4BD8, 0x4AE0, 0xA570, 0x54D5, 0xD260, 0xD950, 0x6554, 0x56AF, 0x9AD0, 0x55D2, // 1900
    0x4AE0, 0xA5B6, 0xA4D0, 0xD250, 0xD255, 0xB54F, 0xD6A0, 0xADA2, 0x95B0, 0x4977, // 1910
    0x497F, 0xA4B0, 0xB4B5, 0x6A50, 0x6D40, 0xAB54, 0x2B6F, 0x9570, 0x52F2, 0x4970, // 1920
    0x6566, 0xD4A0, 0xEA50, 0x6A95, 0x5ADF, 0x2B60, 0x86E3, 0x92EF, 0xC8D7, 0xC95F, // 1930
    0xD4A0, 0xD8A6, 0xB55F, 0x56A0, 0xA5B4, 0x25DF, 0x92D0, 0xD2B2, 0xA950, 0xB557, // 1940
    0x6CA0, 0xB550, 0x5355, 0x4DAF, 0xA5B0, 0x4573, 0x52BF, 0xA9A8, 0xE950, 0x6AA0, // 1950
    0xAEA6, 0xAB50, 0x4B60, 0xAAE4, 0xA570, 0x5260, 0xF263, 0xD950, 0x5B57, 0x56A0, // 1960
    0x96D0, 0x4DD5, 0x4AD0, 0xA4D0, 0xD4D4, 0xD250, 0xD558, 0xB540, 0xB6A0, 0x95A6, // 1970
    0x95BF, 0x49B0, 0xA974, 0xA4B0, 0xB27A, 0x6A50, 0x6D40, 0xAF46, 0xAB60, 0x9570, // 1980
    0x4AF5, 0x4970, 0x64B0, 0x74A3, 0xEA50, 0x6B58, 0x5AC0, 0xAB60, 0x96D5, 0x92E0, // 1990
    0xC960, 0xD954, 0xD4A0, 0xDA50, 0x7552, 0x56A0, 0xABB7, 0x25D0, 0x92D0, 0xCAB5, // 2000
    0xA950, 0xB4A0, 0xBAA4, 0xAD50, 0x55D9, 0x4BA0, 0xA5B0, 0x5176, 0x52BF, 0xA930, // 2010
    0x7954, 0x6AA0, 0xAD50, 0x5B52, 0x4B60, 0xA6E6, 0xA4E0, 0xD260, 0xEA65, 0xD530, // 2020
    0x5AA0, 0x76A3, 0x96D0, 0x4AFB, 0x4AD0, 0xA4D0, 0xD0B6, 0xD25F, 0xD520, 0xDD45, // 2030
    0xB5A0, 0x56D0, 0x55B2, 0x49B0, 0xA577, 0xA4B0, 0xAA50, 0xB255, 0x6D2F, 0xADA0, // 2040
    0x4B63, 0x937F, 0x49F8, 0x4970, 0x64B0, 0x68A6, 0xEA5F, 0x6B20, 0xA6C4, 0xAAEF, // 2050
    0x92E0, 0xD2E3, 0xC960, 0xD557, 0xD4A0, 0xDA50, 0x5D55, 0x56A0, 0xA6D0, 0x55D4, // 2060
    0x52D0, 0xA9B8, 0xA950, 0xB4A0, 0xB6A6, 0xAD50, 0x55A0, 0xABA4, 0xA5B0, 0x52B0, // 2070
    0xB273, 0x6930, 0x7337, 0x6AA0, 0xAD50, 0x4B55, 0x4B6F, 0xA570, 0x54E4, 0xD160, // 2080
    0xE968, 0xD520, 0xDAA0, 0x6AA6, 0x56DF, 0x4AE0, 0xA9D4, 0xA2D0, 0xD150, 0xF252, // 2090
    0xD520, 0xD520,                                                                 // 2100
};

constexpr int32_t DayNumber(Date d)
{
    return static_cast<int32_t>(d.time_since_epoch().count());
}

const int32_t kLunarEpoch = DayNumber(*MakeDate(1900, 1, 31)); // lunar 1900-1-1
const int32_t kLastConvertible = DayNumber(*MakeDate(2100, 12, 31));

// "yyyy-m-d" for a lunar year of the table (always four digits), month 1..12 and day 1..30; by hand,
// since this runs on every conversion.
std::string LunarText(int y, int m, int d)
{
    char buf[10];
    char* p = buf;
    *p++ = char('0' + y / 1000);
    *p++ = char('0' + y / 100 % 10);
    *p++ = char('0' + y / 10 % 10);
    *p++ = char('0' + y % 10);
    *p++ = '-';
    if (m >= 10)
        *p++ = '1';
    *p++ = char('0' + m % 10);
    *p++ = '-';
    if (d >= 10)
        *p++ = char('0' + d / 10);
    *p++ = char('0' + d % 10);
    return std::string(buf, p);
}

} // namespace

clsLunar::clsLunar()
{
    InitData();
}

clsLunar& clsLunar::Shared()
{
    static clsLunar instance;
    return instance;
}

void clsLunar::InitData()
{
    std::copy(std::begin(kYearCodes), std::end(kYearCodes), yearCodes.begin());
    numberWords = {"日", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    tensWords = {"初", "十", "廿", "卅", "□"};

    int32_t start = kLunarEpoch;
    for (int y = kFirstYear; y <= kLastYear; ++y) {
        YearLayout& layout = m_years[y - kFirstYear];
        layout.start = start;
        layout.count = 0;
        layout.leapIndex = 0xFF;
        const int leap = leapMonth(y);
        int32_t monthStart = start;
        const auto add = [&](int month, int length, bool isLeap) {
            layout.months[layout.count] = {monthStart, uint8_t(month), uint8_t(length), isLeap};
            if (isLeap)
                layout.leapIndex = layout.count;
            else
                layout.regularIndex[month] = layout.count;
            ++layout.count;
            monthStart += length;
        };
        for (int m = 1; m <= 12; ++m) {
            add(m, monthDays(y, m), false);
            if (m == leap)
                add(m, leapDays(y), true);
        }
        start = monthStart; // == layout.start + lYearDays(y)
    }
    m_endOfTable = start;
}

uint16_t clsLunar::code(int y) const
{
    if (y < kFirstYear || y > kFirstYear + int(yearCodes.size()) - 1)
        throw std::out_of_range("lunar year " + std::to_string(y) + " is outside the year table");
    return yearCodes[y - kFirstYear];
}

int clsLunar::leapMonth(int y) const
{
    const int n = code(y) & 0xF;
    return n == 0xF ? 0 : n;
}

int clsLunar::leapDays(int y) const
{
    if (leapMonth(y) == 0)
        return 0;
    return (code(y + 1) & 0xF) == 0xF ? 30 : 29;
}

int clsLunar::monthDays(int y, int m) const
{
    const uint16_t c = code(y);
    // Only months 1..12 name a month bit; other numbers have no bit of their own and read as 29.
    const uint32_t mask = (m >= 0 && m <= 16) ? (0x10000u >> m) : 0u;
    return (c & mask) ? 30 : 29;
}

int clsLunar::lYearDays(int y) const
{
    const uint16_t c = code(y);
    int days = 348;
    for (uint32_t mask = 0x8000; mask > 0x8; mask >>= 1)
        if (c & mask)
            ++days;
    return days + leapDays(y);
}

std::optional<clsLunar::LunarDay> clsLunar::LunarDayOf(Date theDate) const
{
    const int32_t n = DayNumber(theDate);
    // Before lunar new year 1900 (January 1900) the year would be lunar 1899, which the table lacks.
    if (n < kLunarEpoch || n > kLastConvertible)
        return std::nullopt;

    // Lunar years average 365.24 days, so this guess is off by at most one year.  // [0, 200]
    int yi = std::min<int>((n - kLunarEpoch) * 100 / 36524, int(m_years.size()) - 1);
    while (m_years[yi].start > n)
        --yi;
    while (yi + 1 < int(m_years.size()) && m_years[yi + 1].start <= n)
        ++yi;

    const YearLayout& layout = m_years[yi];
    int mi = layout.count - 1;
    while (layout.months[mi].start > n)
        --mi;
    const MonthSpan& span = layout.months[mi];
    return LunarDay{int16_t(kFirstYear + yi), span.month, uint8_t(n - span.start + 1), span.leap}; // day [1, 30]
}

std::shared_ptr<clsLunarDateType> clsLunar::GetTheLunarDate(Date theDate) const
{
    const auto day = LunarDayOf(theDate);
    if (!day)
        return nullptr;
    auto result = std::make_shared<clsLunarDateType>();
    result->lyear = day->lyear;
    result->lmonth = day->lmonth;
    result->lday = day->lday;
    result->isLeap = day->isLeap;
    result->ldate = LunarText(result->lyear, result->lmonth, result->lday);
    return result;
}

Date clsLunar::GetTheGLDate(int16_t tYear, int16_t tMonth, int16_t tDay) const
{
    // The classic search reads a start day tYear-tMonth-min(tDay, 28), walks 75 days from 5 days
    // before it, and takes the first whose lunar text equals "tYear-tMonth-tDay". Only the regular
    // month of that number, or the leap month repeating it, can match, and the regular one comes first.
    // The walk fails as soon as a day has no lunar date, which only happens at its very first day
    // (before lunar 1900-1-1) or past 2100-12-31.
    const Date failure = kFailureDate;
    if (tYear < kFirstYear || tYear > kLastYear || tMonth < 1 || tMonth > 12 || tDay < 1 || tDay > 30)
        return failure;
    const int32_t first = DayNumber(*MakeDate(tYear, tMonth, std::min<int>(tDay, 28))) - 5;
    const int32_t last = first + 74;
    if (first < kLunarEpoch)
        return failure;

    const YearLayout& layout = m_years[tYear - kFirstYear];
    const auto inWindow = [&](const MonthSpan& span, int32_t& day) {
        day = span.start + tDay - 1;
        return tDay <= span.length && day >= first && day <= last && day <= kLastConvertible;
    };
    int32_t day = 0;
    if (inWindow(layout.months[layout.regularIndex[tMonth]], day))
        return Date{std::chrono::days{day}};
    if (layout.leapIndex != 0xFF && layout.months[layout.leapIndex].month == tMonth &&
        inWindow(layout.months[layout.leapIndex], day))
        return Date{std::chrono::days{day}};
    return failure;
}

Date clsLunar::GetTheLeapGLDate(int16_t tYear, int16_t tMonth, int16_t tDay) const
{
    if (tYear < kFirstYear || tYear > kLastYear || tDay < 1)
        return kFailureDate;
    const YearLayout& layout = m_years[tYear - kFirstYear];
    if (layout.leapIndex == 0xFF)
        return kFailureDate;
    const MonthSpan& span = layout.months[layout.leapIndex];
    if (span.month != tMonth || tDay > span.length)
        return kFailureDate;
    // No leap month of the table runs past 2100-12-31 (lunar 2100 has none), so every day converts back.
    return Date{std::chrono::days{span.start + tDay - 1}};
}

std::string clsLunar::HanZiYue(int month) const
{
    switch (month) {
    case 1:
        return "正月";
    case 11:
        return "冬月";
    case 12:
        return "腊月";
    default:
        if (month < 0 || month > 10)
            return {};
        return numberWords[month] + "月";
    }
}

std::string clsLunar::HanZiDay(int day) const
{
    switch (day) {
    case 10:
        return "初十";
    case 20:
        return "二十";
    case 30:
        return "三十";
    default:
        if (day < 0 || day >= 50)
            return {};
        return tensWords[day / 10] + numberWords[day % 10];
    }
}

} // namespace memvela
