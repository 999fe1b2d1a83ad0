// ListText: row words, the age suffix included. The words are appended to one text, so that a list of
// many rows (the command line's) builds no text per row.
#include "records/ListText.h"
#include "records/EntryName.h"

#include "calendar/clsLunar.h"
#include "records/DateRule.h"
#include "records/EntryKind.h"

#include <array>
#include <charconv>

namespace memvela {

namespace {

// Writes the digits of value at w; the end of what was written.
char16_t* putNumber(char16_t* w, qint64 value)
{
    // to_chars writes ASCII digits and a leading '-' for negatives, at most 20 characters for a
    // qint64, and each is widened to one UTF-16 unit; the caller's buffer must have room for them.
    char buf[24];
    const char* const end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    for (const char* p = buf; p != end; ++p)
        *w++ = char16_t(*p);
    return w;
}

void append(QString& out, const char16_t* from, const char16_t* to)
{
    // QChar is one UTF-16 unit, so the char16_t run is appended unchanged, with its length taken
    // from the pointer difference.
    out.append(reinterpret_cast<const QChar*>(from), to - from);
}

void appendNumber(QString& out, qint64 value)
{
    char16_t buf[24];
    append(out, buf, putNumber(buf, value));
}

void appendDate(QString& out, Date day)
{
    const std::chrono::year_month_day ymd{day};
    char16_t buf[40];
    // No zero padding: year 2027, month 11, day 9 gives "2027-11-9".
    char16_t* w = putNumber(buf, int(ymd.year()));
    *w++ = u'-';
    w = putNumber(w, unsigned(ymd.month()));
    *w++ = u'-';
    w = putNumber(w, unsigned(ymd.day()));
    append(out, buf, w);
}

// The lunar months' and days' words, made once.
struct LunarWords {
    // Slot 0 is left empty so that a month or day number indexes its word directly.
    std::array<QString, 13> months; // [1, 12]
    std::array<QString, 31> days;   // [1, 30]
    LunarWords()
    {
        const clsLunar& lunar = clsLunar::Shared();
        for (int m = 1; m <= 12; ++m)
            months[size_t(m)] = QString::fromStdString(lunar.HanZiYue(m));
        for (int d = 1; d <= 30; ++d)
            days[size_t(d)] = QString::fromStdString(lunar.HanZiDay(d));
    }
};

const LunarWords& lunarWords()
{
    // Built on first use only; every later row reuses the same words instead of asking the
    // calendar again.
    static const LunarWords words;
    return words;
}

// Appends "闰四月初一" for a day of the lunar table; false, and nothing appended, for any other.
bool appendLunarDay(QString& out, Date day)
{
    const auto l = clsLunar::Shared().LunarDayOf(day);
    if (!l)
        return false;
    const LunarWords& words = lunarWords();
    // The leap mark goes before the month word, as in "闰四月初一".
    if (l->isLeap)
        out += u'闰';
    out += words.months[l->lmonth];
    out += words.days[l->lday];
    return true;
}

QStringView ageUnit(const clsInfoDate& record)
{
    // AgeAtNext is 0 for kinds other than birthday and memorial day, so in practice 周年 is shown
    // only for memorial days.
    return KindOf(record.DateType) == kBirthday ? QStringView(u"岁") : QStringView(u"周年");
}

} // namespace

int AgeAtNext(const clsInfoDate& record)
{
    const int32_t kind = KindOf(record.DateType);
    if ((kind != kBirthday && kind != kMemorialDay) || !HasYear(record))
        return 0;
    int nextYear = YearOf(record.NextGLDate);
    // A lunar entry counts in lunar years: a next date in January 2028 can still lie in lunar year
    // 2027, so for tYear 1950 the age is 2027 - 1950 = 77.
    if (record.isGL != 1) {
        const auto lunar = clsLunar::Shared().LunarDayOf(record.NextGLDate);
        if (!lunar)
            return 0;
        nextYear = lunar->lyear;
    }
    const int age = nextYear - record.tYear;
    // Zero or negative ages become 0, which callers read as "no age to show".
    return age >= 1 ? age : 0;
}

QString LunarDayText(Date day)
{
    QString text;
    appendLunarDay(text, day);
    return text;
}

QString EntryText(const clsInfoDate& record, bool showAge, bool showLunar)
{
    // Count-up rows show only the cleaned name, and AppendEntryText stops after the name for them
    // as well.
    if (IsCountUp(record.DateType))
        return CleanEntryName(record.Tip);
    QString text;
    text.reserve(record.Tip.size() + 24);
    AppendEntryText(text, record, showAge, showLunar);
    return text;
}

void AppendEntryText(QString& out, const clsInfoDate& record, bool showAge, bool showLunar)
{
    AppendCleanEntryName(out, record.Tip);
    if (IsCountUp(record.DateType))
        return;
    out += u' ';
    // The second space is added only when a lunar word was actually written; a day outside the
    // lunar table gives just "name date".
    if (showLunar && record.isGL != 1 && appendLunarDay(out, record.NextGLDate))
        out += u' ';
    appendDate(out, record.NextGLDate);
    if (showAge) {
        if (const int age = AgeAtNext(record)) {
            out += u' ';
            appendNumber(out, age);
            out += ageUnit(record);
        }
    }
}

QString AgeText(const clsInfoDate& record)
{
    const int age = AgeAtNext(record);
    if (!age)
        return QString();
    QString text = QString::number(age);
    text += ageUnit(record);
    return text;
}

QString DayMark(int days)
{
    switch (days) {
    case 0:
        return QStringLiteral("★今天★");
    case 1:
        return QStringLiteral("【明天】");
    case 2:
        return QStringLiteral("〖后天〗");
    default:
        return QString();
    }
}

QString DayCountText(const clsInfoDate& record)
{
    QString text;
    AppendDayCountText(text, record);
    return text;
}

void AppendDayCountText(QString& out, const clsInfoDate& record)
{
    // Past one-time entries are checked first, so DayCount -5 gives "已过5天". The count is widened
    // before it is negated.
    if (IsOneTime(record.DateType) && record.DayCount < 0) {
        out += QStringView(u"已过");
        appendNumber(out, -qint64(record.DayCount));
        out += u'天';
        return;
    }
    // Count-up rows never get a mark. A countdown row 0 to 2 days ahead shows only the mark, with
    // no "天".
    if (!IsCountUp(record.DateType) && record.DayCount >= 0 && record.DayCount <= 2) {
        out += DayMark(record.DayCount);
        return;
    }
    appendNumber(out, record.DayCount);
    out += u'天';
}

} // namespace memvela
