// ListRows: the list's rows as text.
#include "exchange/ListRows.h"

#include "records/EntryKind.h"
#include "records/ListText.h"

namespace memvela {

std::optional<int> ViewKind(int view)
{
    static constexpr int kinds[] = {0, kCountUp, kBirthday, kMemorialDay, kFestival};
    if (view < 0 || view >= int(std::size(kinds)))
        return std::nullopt;
    return kinds[view];
}

std::vector<std::pair<QString, QString>> ListRows(const Records& records, int viewKind, bool showAge,
                                                  std::optional<int> maxDays, bool showLunar)
{
    std::vector<std::pair<QString, QString>> rows;
    const KeyedList<clsInfoDate>& items = records.CollectionFor(ShowsCountUp(viewKind) ? kCountUp : 0);
    for (int i = 0; i < items.Count(); ++i) {
        const clsInfoDate& r = *items.ItemAt(i);
        if (!InView(viewKind, r.DateType))
            continue;
        // Days ahead: a one-time day behind is due no more.
        if (maxDays && (r.DayCount > *maxDays || (IsOneTime(r.DateType) && r.DayCount < 0)))
            continue;
        rows.emplace_back(EntryText(r, showAge, showLunar), DayCountText(r));
    }
    return rows;
}

} // namespace memvela
