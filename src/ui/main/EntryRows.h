// EntryRows: the rows of the main window's list, read from the records as the list paints them, so that
// a view of a hundred thousand entries costs no row copies.
#pragma once

#include "records/Records.h"
#include "ui/listview/SysListView32.h"

#include <vector>

namespace memvela {

class EntryRows : public SysListView32::RowSource {
public:
    explicit EntryRows(Records& records) : m_records(records) {}

    // Takes the rows of a view, in collection order: 0 every countdown entry, 10 the count-up entries,
    // any other kind the countdown entries of that kind.
    void Select(int showType);
    // Column 3 holds the age or the anniversary's year.
    void SetShowAge(bool on) { m_showAge = on; }
    bool ShowAge() const { return m_showAge; }
    // Column 1 holds a lunar entry's lunar date too.
    void SetShowLunar(bool on) { m_showLunar = on; }

    // The record a row shows, null for a row that no longer exists.
    const clsInfoDate* RecordAt(int row) const;
    // The row that shows record, -1 when it is not in the view.
    int RowOf(const clsInfoDate* record) const;

    int RowCount() const override;
    // Column 0 the record's key, 1 the entry text, 2 the day text, 3 the age when shown; "" for a row
    // that no longer exists.
    QString Text(int row, int column) const override;
    // Column 1 keeps its date whole: only the name gives way in a narrow list.
    int KeptTail(int row, int column) const override;

private:
    const KeyedList<clsInfoDate>& collection() const;
    int positionOf(int row) const; // -1 when the row is gone

    Records& m_records;
    int m_showType = 0;
    bool m_oneKind = false;
    std::vector<int> m_positions; // a one-kind view's rows, as positions in the collection
    bool m_showAge = false;
    bool m_showLunar = false;
};

} // namespace memvela
