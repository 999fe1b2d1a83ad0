// ListText: row words, the age suffix included.
#include "records/ListText.h"
#include "records/EntryName.h"

#include "calendar/clsLunar.h"
#include "records/DateRule.h"
#include "records/EntryKind.h"

namespace memvela {

int AgeAtNext(const clsInfoDate& record)
{
    const int32_t kind = KindOf(record.DateType);
    if ((kind != kBirthday && kind != kMemorialDay) || !HasYear(record))
        return 0;
    int nextYear = YearOf(record.NextGLDate);
    if (record.isGL != 1) {
        const auto lunar = clsLunar::Shared().GetTheLunarDate(record.NextGLDate);
        if (!lunar)
            return 0;
        nextYear = lunar->lyear;
    }
    const int age = nextYear - record.tYear;
    return age >= 1 ? age : 0;
}

QString LunarDayText(Date day)
{
    const clsLunar& lunar = clsLunar::Shared();
    const auto l = lunar.GetTheLunarDate(day);
    if (!l)
        return {};
    return (l->isLeap ? QStringLiteral("闰") : QString()) +
           QString::fromStdString(lunar.HanZiYue(l->lmonth)) +
           QString::fromStdString(lunar.HanZiDay(l->lday));
}

QString EntryText(const clsInfoDate& record, bool showAge, bool showLunar)
{
    if (IsCountUp(record.DateType))
        return CleanEntryName(record.Tip);
    QString text = CleanEntryName(record.Tip) + QLatin1Char(' ');
    if (showLunar && record.isGL != 1) {
        if (QString lunar = LunarDayText(record.NextGLDate); !lunar.isEmpty())
            text += lunar + QLatin1Char(' ');
    }
    text += QString::fromStdString(FormatDate(record.NextGLDate));
    if (showAge) {
        if (QString age = AgeText(record); !age.isEmpty())
            text += QLatin1Char(' ') + age;
    }
    return text;
}

QString AgeText(const clsInfoDate& record)
{
    const int age = AgeAtNext(record);
    if (!age)
        return QString();
    return QString::number(age) +
           (KindOf(record.DateType) == kBirthday ? QStringLiteral("岁") : QStringLiteral("周年"));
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
    if (IsOneTime(record.DateType) && record.DayCount < 0)
        return QStringLiteral("已过") + QString::number(-qint64(record.DayCount)) + QStringLiteral("天");
    if (!IsCountUp(record.DateType)) {
        if (QString mark = DayMark(record.DayCount); !mark.isEmpty())
            return mark;
    }
    return QString::number(record.DayCount) + QStringLiteral("天");
}

} // namespace memvela
