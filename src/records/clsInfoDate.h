// clsInfoDate: one entry of the user's list, as stored in the data file plus its derived day count.
#pragma once

#include "calendar/DateValue.h"

#include <QString>
#include <cstdint>

namespace memvela {

struct clsInfoDate {
    QString Tip;          // never holds ","; the save turns it into "，"
    int32_t DateType = 0; // records/EntryKind.h: 1 birthday, 2 memorial day, 3 festival, 10 count-up,
                          // 101..103 one-time; others count down
    int16_t tYear = 0;    // date in the calendar that isGL names; below 1 no year or a rule (DateRule.h)
    int16_t tMonth = 0;
    int16_t tDay = 0;
    int16_t isGL = 0;            // 1 Gregorian, 2 lunar in the leap month, anything else lunar
    Date GLDate = kZeroDate;     // the entry's own date, Gregorian
    Date NextGLDate = kZeroDate; // countdown kinds: next occurrence, today or later
    int32_t DayCount = 0;        // derived, never stored
};

} // namespace memvela
