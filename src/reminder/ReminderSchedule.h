// ReminderSchedule: whether today's reminder is still to be shown (at most one a day, kept across
// restarts in the setting "LastReminded") and what it says.
#pragma once

#include "calendar/DateValue.h"
#include "reminder/DueList.h"

#include <QString>
#include <QTime>

namespace memvela {

class Preferences;
class Records;

class ReminderSchedule {
public:
    ReminderSchedule(const Records& records, Preferences& prefs) : m_records(records), m_prefs(prefs) {}

    // Today's reminder may go out at `now`: no 提醒时间 is set, or it has come.
    bool TimeReached(QTime now) const;
    // True while reminders are on and none has been shown today. A LastReminded after today (the clock
    // was set back) does not hold today's reminder back.
    bool Pending(Date today) const;
    // The title of today's reminder (ReminderTitle of what is due).
    QString Title(Date today) const;
    // The body of today's reminder; empty when nothing is pending or nothing is due.
    QString Body(Date today) const;
    // Records that today's reminder was shown, in the store at once.
    void MarkShown(Date today);

    // Today's due items with the stored number of days ahead, whether reminders are on or not.
    std::vector<DueItem> Due(Date today) const;

private:
    const Records& m_records;
    Preferences& m_prefs;
};

} // namespace memvela
