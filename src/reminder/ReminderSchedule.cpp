// ReminderSchedule: the once-a-day decision over the settings store.
#include "reminder/ReminderSchedule.h"

#include "prefs/Preferences.h"
#include "records/Records.h"

namespace memvela {

// Pending compares LastReminded by inequality rather than by order, which is why a date after
// today does not block it.
bool ReminderSchedule::Pending(Date today) const
{
    return m_prefs.Remind() && m_prefs.LastReminded() != today;
}

std::vector<DueItem> ReminderSchedule::Due(Date today) const
{
    return DueItems(m_records, today, m_prefs.RemindDays());
}

bool ReminderSchedule::TimeReached(QTime now) const
{
    const std::optional<QTime> at = m_prefs.RemindTime();
    // With no time set, any moment counts; with 09:00 set, 08:59 waits and 09:00 goes.
    return !at || now >= *at;
}

QString ReminderSchedule::Title(Date today) const
{
    return ReminderTitle(Due(today));
}

QString ReminderSchedule::Body(Date today) const
{
    if (!Pending(today))
        return {};
    // Only Body is gated by Pending: Title is built whether or not a reminder is due.
    return ReminderBody(Due(today));
}

void ReminderSchedule::MarkShown(Date today)
{
    m_prefs.SetLastReminded(today);
    // Written at once, so a restart right after the reminder does not show it again today.
    m_prefs.store().sync();
}

} // namespace memvela
