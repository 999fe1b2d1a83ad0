// A lunar date as the conversions hand it out.
#pragma once

#include <cstdint>
#include <string>

namespace memvela {

struct clsLunarDateType {
    std::string ldate; // "2020-4-1": year-month-day, a leap month not marked
    int16_t lyear = 0;
    uint8_t lmonth = 0; // 1..12; for a leap month, the month it repeats
    uint8_t lday = 0;   // 1..30
    bool isLeap = false;
};

} // namespace memvela
