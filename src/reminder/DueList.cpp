// DueList: due entries, their lines, the body and the tooltip.
#include "reminder/DueList.h"
#include "records/EntryName.h"

#include "records/ListText.h"
#include "records/Occurrence.h"
#include "records/Records.h"

#include <algorithm>

namespace memvela {

QString DaysAheadText(int days)
{
    QString mark = DayMark(days);
    // When DayMark gives no word for the count, the number itself is shown, so 5 becomes "5天后".
    return mark.isEmpty() ? QString::number(days) + QStringLiteral("天后") : mark;
}

QString CountdownLine(const clsInfoDate& record, int days)
{
    return DaysAheadText(days) + QLatin1Char(' ') + CleanEntryName(record.Tip);
}

QString CountUpLine(const clsInfoDate& record, Date today, bool shortMonthRule)
{
    const int count = DayDiff(today, record.GLDate) + 1; // the entry's own date is day 1
    // The entry's own day and any day before it give no line; a line is possible from day 2 on.
    if (count <= 1)
        return {};
    // A whole anniversary is checked first, so a day that is both an anniversary and a hundredth
    // day shows only the years.
    if (const int years = AnniversaryYears(record, today, OccurrenceRules{shortMonthRule}); years >= 1)
        return QString::number(years) + QStringLiteral("周年 ") + CleanEntryName(record.Tip);
    if (count % 100 == 0)
        return QStringLiteral("第") + QString::number(count) + QStringLiteral("天 ") +
               CleanEntryName(record.Tip);
    return {};
}

std::vector<DueItem> DueItems(const Records& records, Date today, int daysAhead)
{
    std::vector<DueItem> items;
    const KeyedList<clsInfoDate>& countdown = records.CountdownItems();
    for (int i = 0; i < countdown.Count(); ++i) {
        const clsInfoDate& record = *countdown.ItemAt(i);
        // Due when the next occurrence is 0 to daysAhead days away: with daysAhead 3, days 0, 1, 2
        // and 3 qualify.
        const int days = DayDiff(record.NextGLDate, today);
        if (days >= 0 && days <= daysAhead)
            items.push_back({days, CountdownLine(record, days)});
    }
    const KeyedList<clsInfoDate>& countUp = records.CountUpItems();
    for (int i = 0; i < countUp.Count(); ++i) {
        QString line = CountUpLine(*countUp.ItemAt(i), today, records.ShortMonthRule());
        if (!line.isEmpty())
            items.push_back({0, std::move(line)});
    }
    // Stable, so items with the same days keep their order: countdown entries first, each list in
    // its own order.
    std::stable_sort(items.begin(), items.end(),
                     [](const DueItem& a, const DueItem& b) { return a.days < b.days; });
    return items;
}

QString ReminderBody(const std::vector<DueItem>& items)
{
    QStringList lines;
    const int shown = std::min<int>(int(items.size()), kMaxBodyLines);
    for (int i = 0; i < shown; ++i)
        lines << items[size_t(i)].line;
    // The closing line counts every item, the shown ones included.
    if (int(items.size()) > kMaxBodyLines)
        lines << QStringLiteral("…等") + QString::number(items.size()) + QStringLiteral("项");
    return lines.join(QLatin1Char('\n'));
}

QString ReminderTitle(const std::vector<DueItem>& items)
{
    if (items.empty())
        return QStringLiteral("Memvela");
    // A single item, or a list led by one due today, takes that item's line as the title;
    // otherwise the title gives the count.
    if (items.size() == 1 || items.front().days == 0)
        return items.front().line;
    return QStringLiteral("%1 个日子临近").arg(items.size());
}

QString TrayTooltip(const std::vector<DueItem>& items)
{
    QStringList lines{QStringLiteral("Memvela")};
    // The tooltip's first line is the name, followed by at most kTooltipLines items.
    for (size_t i = 0; i < items.size() && i < size_t(kTooltipLines); ++i)
        lines << items[i].line;
    if (items.size() > size_t(kTooltipLines))
        lines << QStringLiteral("…等%1项").arg(items.size());
    return lines.join(QLatin1Char('\n'));
}

} // namespace memvela
