// ListRows: the rows the window's list shows for a view, as text, for the command line.
#pragma once

#include "records/Records.h"

#include <QString>
#include <optional>

namespace memvela {

// The kind a view of the window's filter shows, by its list index 0..4: 0 every countdown entry,
// 10 count-up entries, 1/2/3 one countdown kind. Nothing for other indexes.
std::optional<int> ViewKind(int view);

// The rows of the view (a kind from ViewKind) as the command line prints them, in the list's order and
// in one text: column 1, a tab, column 2 and a line feed for each. With maxDays only rows whose day count
// is 0 to that (a one-time day behind is left out); with showLunar lunar entries show their lunar date too.
QString ListLines(const Records& records, int viewKind, bool showAge, std::optional<int> maxDays = std::nullopt,
                  bool showLunar = false);

} // namespace memvela
