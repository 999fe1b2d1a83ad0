// ListRows: the list's rows as text.
#include "exchange/ListRows.h"

#include "records/ListText.h"

namespace memvela {

std::optional<int> ViewKind(int view)
{
    static constexpr int kinds[] = {0, 10, 1, 2, 3};
    if (view < 0 || view >= int(std::size(kinds)))
        return std::nullopt;
    return kinds[view];
}

std::vector<std::pair<QString, QString>> ListRows(const Records& records, int viewKind, bool showAge,
                                                  std::optional<int> maxDays)
{
    std::vector<std::pair<QString, QString>> rows;
    const KeyedList<clsInfoDate>& items = viewKind == 10 ? records.CountUpItems() : records.CountdownItems();
    const bool oneKind = viewKind != 0 && viewKind != 10;
    for (int i = 0; i < items.Count(); ++i) {
        const clsInfoDate& r = *items.ItemAt(i);
        if (oneKind && r.DateType != viewKind)
            continue;
        if (maxDays && r.DayCount > *maxDays)
            continue;
        rows.emplace_back(EntryText(r, showAge), DayCountText(r));
    }
    return rows;
}

} // namespace memvela
