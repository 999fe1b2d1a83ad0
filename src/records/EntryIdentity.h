// EntryIdentity: what makes two entries the same entry when lists from two places meet. The derived
// fields (next date, day count) and the Gregorian date, which both follow from these, take no part.
#pragma once

#include "records/clsInfoDate.h"

#include <QString>

namespace memvela {

// Kind, name, year, month, day and calendar as one text; the name as the data file holds it (commas and
// line breaks replaced), so an entry read back from the file keeps its identity. The codes of one-time
// kinds, dates without a year and rules are in these fields, so they take part too. The calendar is
// taken as the engine reads it: 1, 2, and 0 for every other value (all lunar).
QString EntryKey(const clsInfoDate& entry);

} // namespace memvela
