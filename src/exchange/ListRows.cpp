// ListRows: the list's rows as text.
#include "exchange/ListRows.h"

#include "records/EntryKind.h"
#include "records/ListText.h"

namespace memvela {

namespace {

// Calls row(record) for every record of the view, in the list's order.
template <class Row>
void forEachRow(const Records& records, int viewKind, std::optional<int> maxDays, Row row)
{
    const KeyedList<clsInfoDate>& items = records.CollectionFor(ShowsCountUp(viewKind) ? kCountUp : 0);
    for (int i = 0; i < items.Count(); ++i) {
        const clsInfoDate& r = *items.ItemAt(i);
        if (!InView(viewKind, r.DateType))
            continue;
        // Days ahead: a one-time day behind is due no more.
        if (maxDays && (r.DayCount > *maxDays || (IsOneTime(r.DateType) && r.DayCount < 0)))
            continue;
        row(r);
    }
}

} // namespace

std::optional<int> ViewKind(int view)
{
    static constexpr int kinds[] = {0, kCountUp, kBirthday, kMemorialDay, kFestival};
    if (view < 0 || view >= int(std::size(kinds)))
        return std::nullopt;
    return kinds[view];
}

QString ListLines(const Records& records, int viewKind, bool showAge, std::optional<int> maxDays,
                  bool showLunar)
{
    QString text;
    const KeyedList<clsInfoDate>& items = records.CollectionFor(ShowsCountUp(viewKind) ? kCountUp : 0);
    text.reserve(qsizetype(items.Count()) * 32);
    forEachRow(records, viewKind, maxDays, [&](const clsInfoDate& r) {
        AppendEntryText(text, r, showAge, showLunar);
        text += u'\t';
        AppendDayCountText(text, r);
        text += u'\n';
    });
    return text;
}

} // namespace memvela
