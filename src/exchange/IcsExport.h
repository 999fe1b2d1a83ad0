// IcsExport: the countdown and count-up entries as an iCalendar file (RFC 5545) of all-day events,
// written with libical: Gregorian entries recur yearly (without a year: no age in the title), lunar ones
// and festivals by rule are spelt out year by year, a one-time entry is one event.
#pragma once

#include "prefs/Preferences.h"
#include "records/Occurrence.h"
#include "records/Records.h"

#include <QByteArray>
#include <vector>

namespace memvela {

struct IcsOptions {
    int years = 10;       // how far ahead events spelt out year by year reach
    bool showAge = false; // SUMMARY carries "N岁" / "N周年"
    bool remind = false;  // a VALARM remindDays before every countdown event
    int remindDays = 3;
};

// The entry's occurrences from today (records' clock) until years ahead, never past 2100, under
// records' short-month rule.
std::vector<Occurrence> Occurrences(const Records& records, const clsInfoDate& entry, int years);

// The options the user's settings ask for: ages, reminders and how many days ahead.
IcsOptions IcsOptionsFrom(const Preferences& prefs);

// exported, when given, receives how many entries gave at least one event.
QByteArray ExportIcs(const Records& records, const IcsOptions& options, int* exported = nullptr);

} // namespace memvela
