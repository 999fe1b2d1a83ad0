// SystemClock: today's local calendar date.
#include "records/Clock.h"

#include <QDate>

namespace memvela {

Date SystemClock::Today() const
{
    const QDate d = QDate::currentDate();
    return MakeDate(d.year(), d.month(), d.day()).value_or(kZeroDate);
}

} // namespace memvela
