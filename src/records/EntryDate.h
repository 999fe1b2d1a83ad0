// EntryDate: the rules an entry's date must meet before it is filed (an existing day, a year no later
// than 2100), shared by the editor and the importers, and the Gregorian day such a date falls on.
#pragma once

#include "calendar/DateValue.h"

#include <QString>
#include <optional>

namespace memvela {

// The Gregorian day of year/month/day in the calendar that isGL names (1 Gregorian, 2 a lunar date in
// the leap month, anything else lunar in the regular month); nothing, with the editor's message in
// *why, when the date does not exist or lies past 2100.
std::optional<Date> EntryGLDate(int year, int month, int day, int isGL, QString* why = nullptr);

} // namespace memvela
