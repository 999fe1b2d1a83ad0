// IcsExport: the countdown and count-up entries as an iCalendar file (RFC 5545) of all-day events,
// written with libical: Gregorian entries recur yearly (without a year: no age in the title), lunar ones
// and festivals by rule are spelt out year by year, a one-time entry is one event.
#pragma once

#include "prefs/Preferences.h"
#include "records/Occurrence.h"
#include "records/Records.h"

#include <QByteArray>
#include <functional>
#include <vector>

namespace memvela {

struct IcsOptions {
    int years = 10;       // how far ahead events spelt out year by year reach
    bool showAge = false; // SUMMARY carries "N岁" / "N周年"
    bool remind = false;  // a VALARM remindDays before every countdown event
    int remindDays = 3;
    int alarmHour = 0; // the alarm goes off at this hour of the day, remindDays before
    // Count-up entries as their milestone days within `years` (第100天, every thousandth day, each
    // anniversary) instead of their first day.
    bool milestones = false;
    // The events' UIDs; when empty, the export's own (from the entry's content and the event's year).
    std::function<QByteArray(const clsInfoDate& entry, Date day, bool yearly)> uid;
};

// One event as the export builds it: its entry, first day, whether a yearly rule repeats it, and the
// VEVENT's text.
using IcsEventSink =
    std::function<void(const clsInfoDate& entry, Date day, bool yearly, const QByteArray& vevent)>;

// The entry's occurrences from today (records' clock) until years ahead, never past 2100, under
// records' short-month rule.
std::vector<Occurrence> Occurrences(const Records& records, const clsInfoDate& entry, int years);

// The options the user's settings ask for: ages, reminders and how many days ahead.
IcsOptions IcsOptionsFrom(const Preferences& prefs);

// exported, when given, receives how many entries gave at least one event.
QByteArray ExportIcs(const Records& records, const IcsOptions& options, int* exported = nullptr);

// The events of ExportIcs one by one, in the same order; how many entries gave at least one.
int ForEachIcsEvent(const Records& records, const IcsOptions& options, const IcsEventSink& sink);

// A VCALENDAR holding the given VEVENT texts.
QByteArray IcsCalendar(const QByteArray& vevents);

} // namespace memvela
