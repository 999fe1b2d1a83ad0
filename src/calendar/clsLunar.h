// The Chinese lunar calendar for the lunar years 1900 to 2100: the year table, the month and year
// lengths it encodes, the conversions between Gregorian and lunar dates, and the Chinese wording of
// lunar months and days. One shared instance serves the whole program (Shared()).
#pragma once

#include "calendar/DateValue.h"
#include "calendar/clsLunarDateType.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace memvela {

class clsLunar {
public:
    clsLunar();

    static clsLunar& Shared();

    // Year queries; each throws std::out_of_range for a year whose code lies outside the table.
    int leapMonth(int y) const;        // 1..12, 0 when the year has none
    int leapDays(int y) const;         // 29 or 30, 0 when the year has no leap month
    int monthDays(int y, int m) const; // regular month m: 29 or 30
    int lYearDays(int y) const;        // 353..355, or 383..385 with a leap month

    // nullptr for a day without a lunar date in the table: a Gregorian year outside 1900..2100, and
    // 1900-01-01..1900-01-30, which precede lunar year 1900. Never throws.
    std::shared_ptr<clsLunarDateType> GetTheLunarDate(Date theDate) const;
    // The same without its text: what a list of many rows asks, with nothing to allocate.
    struct LunarDay {
        int16_t lyear = 0;
        uint8_t lmonth = 0; // 1..12; for a leap month, the month it repeats
        uint8_t lday = 0;   // 1..30
        bool isLeap = false;
    };
    std::optional<LunarDay> LunarDayOf(Date theDate) const;

    // The earliest day of the regular month (or, for a day the regular month lacks, of the leap
    // month) that the classic 75-day window search finds; kFailureDate when there is none.
    Date GetTheGLDate(int16_t tYear, int16_t tMonth, int16_t tDay) const;
    // Day tDay of the leap month that repeats month tMonth in lunar year tYear; kFailureDate when that
    // year has no such leap month or the leap month has no such day.
    Date GetTheLeapGLDate(int16_t tYear, int16_t tMonth, int16_t tDay) const;

    std::string HanZiYue(int month) const; // 正月 .. 腊月
    std::string HanZiDay(int day) const;   // 初一 .. 三十

    static constexpr int kFirstYear = 1900;
    static constexpr int kLastYear = 2100;

private:
    void InitData();
    uint16_t code(int y) const;

    // One lunar month as laid out in the year: regular months in order, the leap month right after
    // the month it repeats.
    struct MonthSpan {
        int32_t start;  // days since 1970-01-01 of its first day
        uint8_t month;  // 1..12
        uint8_t length; // 29 or 30
        bool leap;
    };
    struct YearLayout {
        int32_t start;            // days since 1970-01-01 of lunar new year
        uint8_t count;            // 12 or 13 months
        uint8_t regularIndex[13]; // month m -> index into months of its regular month
        uint8_t leapIndex;        // index of the leap month, 0xFF when none
        MonthSpan months[13];
    };

    std::array<uint16_t, 202> yearCodes{};
    std::array<std::string, 11> numberWords;
    std::array<std::string, 5> tensWords;

    // Years 1900..2100, and the day after lunar 2100 ends as a sentinel start.
    std::array<YearLayout, kLastYear - kFirstYear + 1> m_years{};
    int32_t m_endOfTable = 0;
};

} // namespace memvela
