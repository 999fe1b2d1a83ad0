// EntryRows: a view's rows as positions in a collection; texts are made when asked for.
#include "ui/main/EntryRows.h"

#include "records/EntryKind.h"
#include "records/ListText.h"

#include <algorithm>

namespace memvela {

// A view for which ShowsCountUp holds reads the collection kept under kCountUp; every other view,
// including 0, reads the one kept under 0.
const KeyedList<clsInfoDate>& EntryRows::collection() const
{
    return m_records.CollectionFor(ShowsCountUp(m_showType) ? kCountUp : 0);
}

// The positions are cleared and their memory released on every call, so a view of all entries
// holds no index at all. For a one-kind view the collection is scanned once, in order: with kinds
// A, B, A and a view of A, m_positions becomes {0, 2}, and row 1 shows position 2. The positions
// are not updated by themselves when the collection changes, so Select must run again after
// records are added or removed.
void EntryRows::Select(int showType)
{
    m_showType = showType;
    m_oneKind = showType != 0 && !ShowsCountUp(showType);
    m_positions.clear();
    m_positions.shrink_to_fit();
    if (!m_oneKind)
        return; // every record of the collection, nothing to remember
    const KeyedList<clsInfoDate>& items = collection();
    for (int i = 0; i < items.Count(); ++i)
        if (InView(showType, items.ItemAt(i)->DateType))
            m_positions.push_back(i);
}

// Null whenever positionOf finds the row gone, so callers must check before using the record.
const clsInfoDate* EntryRows::RecordAt(int row) const
{
    const int position = positionOf(row);
    return position < 0 ? nullptr : collection().ItemAt(position).get();
}

// A linear scan that compares pointers, not contents, so its cost grows with the number of rows.
int EntryRows::RowOf(const clsInfoDate* record) const
{
    for (int row = 0, rows = RowCount(); row < rows; ++row) {
        if (RecordAt(row) == record)
            return row;
    }
    return -1;
}

int EntryRows::RowCount() const
{
    return m_oneKind ? int(m_positions.size()) : collection().Count();
}

// The check against the collection's count catches rows that are out of date: a stored position,
// or a plain row in an all-entries view, can lie past the end once the collection has shrunk.
int EntryRows::positionOf(int row) const
{
    if (row < 0)
        return -1;
    const int position = m_oneKind ? (size_t(row) < m_positions.size() ? m_positions[size_t(row)] : -1) : row;
    return position < collection().Count() ? position : -1;
}

QString EntryRows::Text(int row, int column) const
{
    const int position = positionOf(row);
    if (position < 0)
        return QString();
    const KeyedList<clsInfoDate>& items = collection();
    switch (column) {
    case 0:
        return items.KeyAt(position);
    case 1:
        return EntryText(*items.ItemAt(position), false, m_showLunar);
    case 2:
        return DayCountText(*items.ItemAt(position));
    case 3:
        return m_showAge ? AgeText(*items.ItemAt(position)) : QString();
    default:
        return QString();
    }
}

// Only column 1 keeps a tail. It is the length of the entry text minus the length of the name: a
// text of 12 characters with a 4-character name keeps 8. std::max clamps the result so it never
// goes below 0.
int EntryRows::KeptTail(int row, int column) const
{
    const int position = positionOf(row);
    if (position < 0 || column != 1)
        return 0;
    const clsInfoDate& record = *collection().ItemAt(position);
    // Everything after the name: the space and the next date.
    return std::max(0, int(EntryText(record).size() - record.Tip.size()));
}

} // namespace memvela
