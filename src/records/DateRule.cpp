// DateRule: reading and writing the year field's codes, and the rules in words.
#include "records/DateRule.h"

#include "calendar/SolarTerms.h"
#include "calendar/clsLunar.h"
#include "records/EntryKind.h"
#include "records/Occurrence.h"

#include <array>
#include <chrono>

namespace memvela {

namespace {

// -(100 + 10 n + w), n 1..5, w 0..6.
constexpr int kWeekdayBase = 100;

// Decodes a weekday year code. Year -120 gives code 20, which is the second (n 2) Sunday (w 0).
// Code 17 passes the range test but fails as weekday 7. Year 0 gives code -100 and nothing.
std::optional<WeekdayRule> weekdayCode(int year)
{
    const int code = -year - kWeekdayBase;
    if (code < 10 || code > 56)
        return std::nullopt;
    const int nth = code / 10;
    const int weekday = code % 10;
    if (nth < 1 || nth > kLastWeek || weekday > 6)
        return std::nullopt;
    return WeekdayRule{nth, weekday};
}

// Points GLDate at the day NextOccurrence gives from 2000-1-1 under default rules, or at 2000-1-1
// itself when it gives none. NextGLDate is set to the same day, so both fields hold a real date.
void setReferenceDay(clsInfoDate& entry)
{
    const Date from = *MakeDate(2000, 1, 1);
    const auto next = NextOccurrence(entry, from, OccurrenceRules{});
    entry.GLDate = next ? next->day : from;
    entry.NextGLDate = entry.GLDate;
}

// Each row is name, form, month, nth, weekday. 母亲节 is the second Sunday (2, 0) of May and 感恩节 the
// fourth Thursday (4, 4) of November. For the two terms, nth holds the term number (6, 23).
constexpr std::array<RuleFestival, 6> kFestivals = {{
    {u"除夕", DateForm::LunarMonthEnd, 12, 0, 0},
    {u"清明节", DateForm::SolarTerm, 0, 6, 0},
    {u"母亲节", DateForm::NthWeekday, 5, 2, 0},
    {u"父亲节", DateForm::NthWeekday, 6, 3, 0},
    {u"冬至", DateForm::SolarTerm, 0, 23, 0},
    {u"感恩节", DateForm::NthWeekday, 11, 4, 4},
}};

} // namespace

// The order of tests matters. A positive year or a count-up kind is Dated whatever else the fields
// hold. A rule code counts only with its calendar and a month in 1..12, so year -1 with isGL 1
// reads as NoYear. Every isGL but 1, including 2, is lunar here.
DateForm FormOf(const clsInfoDate& entry)
{
    if (entry.tYear > 0 || IsCountUp(entry.DateType))
        return DateForm::Dated;
    const bool lunar = entry.isGL != 1;
    if (entry.tYear == kLunarMonthEndCode && lunar && entry.tMonth >= 1 && entry.tMonth <= 12)
        return DateForm::LunarMonthEnd;
    if (entry.tYear == kSolarTermCode && !lunar && entry.tMonth >= 1 && entry.tMonth <= 12 &&
        entry.tDay >= 1 && entry.tDay <= 31)
        return DateForm::SolarTerm;
    if (!lunar && weekdayCode(entry.tYear) && entry.tMonth >= 1 && entry.tMonth <= 12)
        return DateForm::NthWeekday;
    return DateForm::NoYear;
}

std::optional<WeekdayRule> WeekdayRuleOf(const clsInfoDate& entry)
{
    if (FormOf(entry) != DateForm::NthWeekday)
        return std::nullopt;
    return weekdayCode(entry.tYear);
}

int SolarTermOf(const clsInfoDate& entry)
{
    return FormOf(entry) == DateForm::SolarTerm ? SolarTerms::TermOf(entry.tMonth, entry.tDay) : -1;
}

void SetNoYear(clsInfoDate& entry, int month, int day, int16_t isGL)
{
    entry.tYear = kNoYearCode;
    entry.tMonth = int16_t(month);
    entry.tDay = int16_t(day);
    entry.isGL = isGL;
    setReferenceDay(entry);
}

void SetLunarMonthEnd(clsInfoDate& entry, int month)
{
    entry.tYear = kLunarMonthEndCode;
    entry.tMonth = int16_t(month);
    entry.tDay = 29; // a day every lunar month has
    entry.isGL = 0;
    setReferenceDay(entry);
}

void SetSolarTerm(clsInfoDate& entry, int term)
{
    entry.tYear = kSolarTermCode;
    entry.tMonth = int16_t(SolarTerms::MonthOf(term));
    entry.tDay = int16_t(SolarTerms::TypicalDay(term));
    entry.isGL = 1;
    setReferenceDay(entry);
}

void SetNthWeekday(clsInfoDate& entry, int month, int nth, int weekday)
{
    // For nth 2 and weekday 0 this writes year -120 and day 11. For nth 5 (the last week) it
    // writes -15w and day 28.
    entry.tYear = int16_t(-(kWeekdayBase + 10 * nth + weekday));
    entry.tMonth = int16_t(month);
    // The middle of the week it falls in: at most three days off for a reader that knows no rules.
    entry.tDay = int16_t(nth == kLastWeek ? 28 : 7 * (nth - 1) + 4);
    entry.isGL = 1;
    setReferenceDay(entry);
}

std::optional<Date> NthWeekdayOf(int year, int month, int nth, int weekday)
{
    if (nth < 1 || nth > kLastWeek || weekday < 0 || weekday > 6)
        return std::nullopt;
    const auto first = MakeDate(year, month, 1);
    if (!first)
        return std::nullopt;
    const auto weekdayOf = [](Date d) { return int(std::chrono::weekday(d).c_encoding()); }; // 0 Sunday
    // Example, the last Monday (1) of June 2024: the walk from the 28th ends on June 30, a Sunday
    // (0). It then steps back (0 - 1 + 7) % 7 = 6 days to June 24.
    if (nth == kLastWeek) {
        // The month's last day, the 28th and up: a month past the year 9999 does not exist.
        Date last = AddDays(*first, 27);
        while (MonthOf(AddDays(last, 1)) == month)
            last = AddDays(last, 1);
        return AddDays(last, -((weekdayOf(last) - weekday + 7) % 7));
    }
    // The first matching weekday, then whole weeks. May 2024 starts on a Wednesday (3), so its
    // second Sunday is 1 May + (0 - 3 + 7) % 7 + 7 = 12 May.
    const Date d = AddDays(*first, (weekday - weekdayOf(*first) + 7) % 7 + 7 * (nth - 1));
    if (MonthOf(d) != month)
        return std::nullopt;
    return d;
}

QString WeekdayName(int weekday)
{
    static const char16_t* const names[] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                            u"星期四", u"星期五", u"星期六"};
    return weekday >= 0 && weekday <= 6 ? QString::fromUtf16(names[weekday]) : QString();
}

QString NthName(int nth)
{
    static const char16_t* const names[] = {u"第一个", u"第二个", u"第三个", u"第四个", u"最后一个"};
    return nth >= 1 && nth <= kLastWeek ? QString::fromUtf16(names[nth - 1]) : QString();
}

QString RuleText(const clsInfoDate& entry)
{
    switch (FormOf(entry)) {
    case DateForm::LunarMonthEnd:
        return QString::fromStdString(clsLunar::Shared().HanZiYue(entry.tMonth)) + QStringLiteral("最后一天");
    case DateForm::SolarTerm:
        return QString::fromUtf8(SolarTerms::Name(SolarTermOf(entry)));
    case DateForm::NthWeekday: {
        const auto rule = WeekdayRuleOf(entry);
        // The NthWeekday form guarantees a rule here, so it is used unchecked. Month 5, nth 2,
        // weekday 0 gives 5月第二个星期日.
        return QStringLiteral("%1月").arg(entry.tMonth) + NthName(rule->nth) + WeekdayName(rule->weekday);
    }
    default:
        return {};
    }
}

// Tries 除夕, each lunar month's last day, a solar term name, then a month number before 月 followed
// by one of the 35 nth-and-weekday names; the first match wins. The entry is written only by the
// Set call of the match.
bool SetRuleFromText(clsInfoDate& entry, QStringView text)
{
    const clsLunar& lunar = clsLunar::Shared();
    if (text == u"除夕") {
        SetLunarMonthEnd(entry, 12);
        return true;
    }
    for (int m = 1; m <= 12; ++m) {
        if (text == QString::fromStdString(lunar.HanZiYue(m)) + QStringLiteral("最后一天")) {
            SetLunarMonthEnd(entry, m);
            return true;
        }
    }
    if (const int term = SolarTerms::Find(text.toString().toStdString()); term >= 0) {
        SetSolarTerm(entry, term);
        return true;
    }
    const qsizetype at = text.indexOf(u'月');
    // Covers both a text without 月 (-1) and 月 as the first character, which leaves no month
    // digits.
    if (at < 1)
        return false;
    bool ok = false;
    const int month = text.left(at).toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return false;
    const QStringView rest = text.sliced(at + 1);
    for (int nth = 1; nth <= kLastWeek; ++nth) {
        for (int weekday = 0; weekday <= 6; ++weekday) {
            if (rest == NthName(nth) + WeekdayName(weekday)) {
                SetNthWeekday(entry, month, nth, weekday);
                return true;
            }
        }
    }
    return false;
}

std::span<const RuleFestival> RuleFestivals()
{
    return kFestivals;
}

// The default branch serves the NthWeekday rows. For a SolarTerm row, festival.nth is passed as
// the term number.
clsInfoDate RuleFestivalEntry(const RuleFestival& festival, int32_t kind)
{
    clsInfoDate e;
    e.DateType = kind;
    e.Tip = QString::fromUtf16(festival.name);
    switch (festival.form) {
    case DateForm::LunarMonthEnd:
        SetLunarMonthEnd(e, festival.month);
        break;
    case DateForm::SolarTerm:
        SetSolarTerm(e, festival.nth);
        break;
    default:
        SetNthWeekday(e, festival.month, festival.nth, festival.weekday);
        break;
    }
    return e;
}

} // namespace memvela
