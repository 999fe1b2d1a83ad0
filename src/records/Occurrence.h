// Occurrence: when an entry falls next, in which year of its own calendar, and whether a day is its
// anniversary. Pure functions of the entry, the day and the rules; the records' engine, the due list and
// the calendar export all ask here.
#pragma once

#include "records/clsInfoDate.h"

#include <optional>

namespace memvela {

struct OccurrenceRules {
    // A day that a year lacks (29 February in a common year, a lunar 30th in a month of 29 days) falls
    // on the day before in such years, instead of waiting for a year that has it.
    bool shortMonth = false;
};

struct Occurrence {
    Date day;
    int year = 0; // the entry's own calendar's year (Gregorian, or lunar) that the day belongs to
};

// The first day on or after `today` that the entry's month and day fall on (isGL 1 Gregorian; otherwise
// lunar, isGL 2 in the leap month where the year has that one); nothing when no year within reach has
// it. The entry's age at that day is `year - tYear`.
std::optional<Occurrence> NextOccurrence(const clsInfoDate& entry, Date today, const OccurrenceRules& rules);

// Whole years since the entry's date when `today` is its anniversary, else 0. Gregorian entries count
// from GLDate; lunar ones from tYear, on the day of their regular month (leap months never count).
int AnniversaryYears(const clsInfoDate& entry, Date today, const OccurrenceRules& rules);

} // namespace memvela
