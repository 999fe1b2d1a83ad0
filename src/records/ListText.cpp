// ListText: row words, the age suffix included.
#include "records/ListText.h"
#include "records/EntryName.h"

#include "calendar/clsLunar.h"

namespace memvela {

int AgeAtNext(const clsInfoDate& record)
{
    if (record.DateType != 1 && record.DateType != 2)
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

QString EntryText(const clsInfoDate& record, bool showAge)
{
    if (record.DateType == 10)
        return CleanEntryName(record.Tip);
    QString text =
        CleanEntryName(record.Tip) + QLatin1Char(' ') + QString::fromStdString(FormatDate(record.NextGLDate));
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
    return QString::number(age) + (record.DateType == 1 ? QStringLiteral("岁") : QStringLiteral("周年"));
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
    if (record.DateType != 10) {
        if (QString mark = DayMark(record.DayCount); !mark.isEmpty())
            return mark;
    }
    return QString::number(record.DayCount) + QStringLiteral("天");
}

} // namespace memvela
