// ListRows: the rows the window's list shows for a view, as text, for the command line.
#pragma once

#include "records/Records.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace memvela {

// The kind a view of the window's filter shows, by its list index 0..4: 0 every countdown entry,
// 10 count-up entries, 1/2/3 one countdown kind. Nothing for other indexes.
std::optional<int> ViewKind(int view);

// Column 1 and column 2 of every row of the view (a kind from ViewKind), in the list's order;
// with maxDays only rows whose day count is 0 to that (a one-time day behind is left out); with
// showLunar lunar entries show their lunar date too.
std::vector<std::pair<QString, QString>> ListRows(const Records& records, int viewKind, bool showAge,
                                                  std::optional<int> maxDays = std::nullopt,
                                                  bool showLunar = false);

} // namespace memvela
