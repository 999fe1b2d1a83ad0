// CalDavPublisher: the list's events as a CalDAV calendar should hold them (built by the iCalendar
// export, one resource per event), and one publish that brings the calendar there: new events created,
// changed ones replaced, those of deleted entries removed, everything else in the calendar untouched.
// One way only: the list is never changed.
#pragma once

#include "caldav/CalDavClient.h"
#include "prefs/Preferences.h"
#include "records/Records.h"

#include <QByteArray>
#include <QString>

#include <map>

namespace memvela {

// Every resource Memvela writes is named, and its UID made, with this prefix: nothing else is touched.
inline constexpr char kCalDavPrefix[] = "memvela-";

struct CalDavEvent {
    QByteArray ics;  // a VCALENDAR with this one event
    QByteArray hash; // of the event without its time stamp: equal hashes are the same event
    QString entry;   // the entry's part of the name, shared by all events of one entry
    Date day;        // the first day
};

struct CalDavPlan {
    std::map<QString, CalDavEvent> events; // by resource name ("memvela-<entry>-<day or yearly>.ics")
    int entries = 0;                       // entries that gave at least one event
    Date today;
};

// What the calendar is to hold for the list: every entry as the window's list titles it, Gregorian
// yearly entries as one yearly event, the others one event per year ahead (the export's years), count-up
// entries as their milestone days; each with an alarm remindDays before at 09:00.
CalDavPlan PlanCalDavEvents(const Records& records, const Preferences& prefs);

// What this computer wrote last time, so that an unchanged event is not sent again and an event changed
// on the server in the meantime is noticed. Losing it costs only a full rewrite.
struct CalDavState {
    QString address;  // the account's address that the calendar below was found from
    QString calendar; // the calendar collection in use
    std::map<QString, std::pair<QByteArray, QByteArray>> written; // name -> (ETag, hash)

    static CalDavState Load(const QString& path);
    bool Save(const QString& path) const;
    // The usual place: the per-user data folder, "caldav-state.json".
    static QString DefaultPath();
};

struct PublishResult {
    bool ok = false;
    CalDavClient::Fault fault = CalDavClient::Fault::None;
    QString error; // plain Chinese
    int entries = 0;
    int created = 0, replaced = 0, deleted = 0;
    int restored = 0; // events changed on the server by someone else, written back as the list has them
};

// Brings the account's calendar to the plan. An address that is no calendar leads to one: the calendar
// named "Memvela" in the account's calendar home, made when there is none.
PublishResult PublishToCalDav(const CalDavAccount& account, const CalDavPlan& plan, CalDavState& state,
                              HttpGet::Limits limits = {});

// "已同步 N 项", or the error, for the status line and the command line.
QString DescribePublish(const PublishResult& result);

} // namespace memvela
