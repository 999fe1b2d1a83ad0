// ReminderSchedule: the once-a-day decision over the settings store.
#include "reminder/ReminderSchedule.h"

#include "prefs/Preferences.h"
#include "records/Records.h"

namespace memvela {

bool ReminderSchedule::Pending(Date today) const
{
    return m_prefs.Remind() && m_prefs.LastReminded() != today;
}

std::vector<DueItem> ReminderSchedule::Due(Date today) const
{
    return DueItems(m_records, today, m_prefs.RemindDays());
}

QString ReminderSchedule::Body(Date today) const
{
    if (!Pending(today))
        return {};
    return ReminderBody(Due(today));
}

void ReminderSchedule::MarkShown(Date today)
{
    m_prefs.SetLastReminded(today);
    m_prefs.store().sync();
}

} // namespace memvela
