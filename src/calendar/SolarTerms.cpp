// SolarTerms: days and names of the solar terms, read from the generated table.
#include "calendar/SolarTerms.h"

#include <array>

namespace memvela {

namespace {

constexpr std::array<std::string_view, SolarTerms::kCount> kNames = {
    "小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至",
    "小暑", "大暑", "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};

// The commonest day of each term over the table (scripts/gen-solar-terms computes the table; these are
// its modes). Written into entries' day fields, so they never change.
constexpr std::array<unsigned char, SolarTerms::kCount> kTypical = {6, 20, 4, 19, 5, 21, 5, 20, 5, 21, 6, 21,
                                                                    7, 23, 7, 23, 8, 23, 8, 23, 7, 22, 7, 22};

} // namespace

std::optional<Date> SolarTerms::Day(int year, int term)
{
    if (year < kFirstYear || year > kLastYear || term < 0 || term >= kCount)
        return std::nullopt;
    return MakeDate(year, MonthOf(term), kSolarTermDays[year - kFirstYear][term]);
}

std::string_view SolarTerms::Name(int term)
{
    return term >= 0 && term < kCount ? kNames[size_t(term)] : std::string_view{};
}

int SolarTerms::Find(std::string_view name)
{
    for (int k = 0; k < kCount; ++k) {
        if (kNames[size_t(k)] == name)
            return k;
    }
    return -1;
}

int SolarTerms::TypicalDay(int term)
{
    return term >= 0 && term < kCount ? kTypical[size_t(term)] : 0;
}

} // namespace memvela
