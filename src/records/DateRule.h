// DateRule: the forms an entry's date takes besides a date with a year: a month and day without a year,
// and festivals by rule (the last day of a lunar month, a solar term, the n-th or last weekday of a
// Gregorian month). They are codes in the year field, so that the line keeps its eight numeric fields
// and a reader that knows none of them still finds a day near the right one in the month and day:
//   year > 0     a date with that year (as ever)
//   year 0       no year: month and day in the calendar the calendar field names, no age
//   year -1      lunar: the last day of lunar month `month` (除夕: month 12); day holds 29
//   year -2      Gregorian: the solar term of `month` that `day` names (early term for a day up to 15,
//                late one after); day holds the term's typical day (清明 4-5, 冬至 12-22)
//   year -1nw    Gregorian: the n-th (n 1..4; 5 the last) weekday w (0 Sunday .. 6 Saturday) of `month`;
//                day holds a day of that week (母亲节 -120, 5, 11)
// Any other year below 1 reads as "no year". Count-up entries keep their year whatever it holds.
#pragma once

#include "records/clsInfoDate.h"

#include <QString>

#include <optional>
#include <span>

namespace memvela {

enum class DateForm { Dated, NoYear, LunarMonthEnd, SolarTerm, NthWeekday };

inline constexpr int16_t kNoYearCode = 0;
inline constexpr int16_t kLunarMonthEndCode = -1;
inline constexpr int16_t kSolarTermCode = -2;
inline constexpr int kLastWeek = 5; // the n of "the last weekday w of the month"

DateForm FormOf(const clsInfoDate& entry);
// A date with its year: ages and anniversaries count from it.
inline bool HasYear(const clsInfoDate& entry)
{
    return FormOf(entry) == DateForm::Dated;
}
inline bool IsRule(const clsInfoDate& entry)
{
    const DateForm f = FormOf(entry);
    return f != DateForm::Dated && f != DateForm::NoYear;
}

struct WeekdayRule {
    int nth = 1;     // 1..4, or kLastWeek
    int weekday = 0; // 0 Sunday .. 6 Saturday
};
std::optional<WeekdayRule> WeekdayRuleOf(const clsInfoDate& entry);
// 0 (小寒) .. 23 (冬至), or -1 when the entry is no solar term.
int SolarTermOf(const clsInfoDate& entry);

// Fill the date fields (year, month, day, calendar and GLDate) of an entry for each form. GLDate is the
// form's first day from 2000-1-1 on: the entry has no date of its own, and the field must hold one.
void SetNoYear(clsInfoDate& entry, int month, int day, int16_t isGL);
void SetLunarMonthEnd(clsInfoDate& entry, int month);
void SetSolarTerm(clsInfoDate& entry, int term);
void SetNthWeekday(clsInfoDate& entry, int month, int nth, int weekday);

// The n-th (or last) weekday of a Gregorian month; nothing for a month without it (a fifth week).
std::optional<Date> NthWeekdayOf(int year, int month, int nth, int weekday);

// The rule in words: "腊月最后一天", "清明", "5月第二个星期日", "6月最后一个星期一"; empty when the entry
// is no rule.
QString RuleText(const clsInfoDate& entry);
// Sets the rule that RuleText wrote ("除夕" is 腊月's last day too); false, leaving the entry alone, for a
// text that names no rule.
bool SetRuleFromText(clsInfoDate& entry, QStringView text);
// "星期日" .. "星期六"; "第一个" .. "第四个", "最后一个".
QString WeekdayName(int weekday);
QString NthName(int nth);

// The festivals by rule that the editor offers by name and the first start seeds.
struct RuleFestival {
    const char16_t* name;
    DateForm form;
    int month; // lunar month (month end), Gregorian month (weekday); unused for a term
    int nth;   // solar term number for a term
    int weekday;
};
std::span<const RuleFestival> RuleFestivals();
// An entry of kind `kind` for a festival of the table.
clsInfoDate RuleFestivalEntry(const RuleFestival& festival, int32_t kind);

} // namespace memvela
