// IcsExport: building the VCALENDAR with libical.
#include "exchange/IcsExport.h"

#include "calendar/clsLunar.h"
#include "records/ListText.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <libical/ical.h>

#include <memory>
#include <stdexcept>

namespace memvela {

namespace {

class FixedClock : public Clock {
public:
    Date day;
    Date Today() const override { return day; }
};

const Date kLastDay = *MakeDate(2100, 12, 31);

using Component = std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)>;

icaltimetype allDay(Date d)
{
    icaltimetype t = icaltime_null_date();
    t.year = YearOf(d);
    t.month = MonthOf(d);
    t.day = DayOf(d);
    return t;
}

// Stable as long as the entry and the year stay as they are: a calendar that imports the file again
// updates its events instead of adding them twice.
QByteArray uidFor(const clsInfoDate& e, const QString& year)
{
    const QString content = QStringLiteral("%1|%2|%3-%4-%5|%6|%7")
                                .arg(e.DateType)
                                .arg(e.Tip)
                                .arg(e.tYear)
                                .arg(e.tMonth)
                                .arg(e.tDay)
                                .arg(e.isGL == 1 || e.isGL == 2 ? e.isGL : 0)
                                .arg(year);
    return QCryptographicHash::hash(content.toUtf8(), QCryptographicHash::Sha1).toHex() + "@memvela";
}

QString lunarWords(Date d)
{
    try {
        const clsLunar& lunar = clsLunar::Shared();
        const auto l = lunar.GetTheLunarDate(d);
        if (!l)
            return {};
        return QStringLiteral("农历") + (l->isLeap ? QStringLiteral("闰") : QString()) +
               QString::fromStdString(lunar.HanZiYue(l->lmonth)) +
               QString::fromStdString(lunar.HanZiDay(l->lday));
    } catch (const std::out_of_range&) {
        return {}; // before lunar 1900
    }
}

QString summaryFor(const clsInfoDate& e, Date occurrence, bool showAge)
{
    QString text = e.Tip;
    if (showAge) {
        clsInfoDate at = e;
        at.NextGLDate = occurrence;
        if (const int age = AgeAtNext(at))
            text += QLatin1Char(' ') + QString::number(age) +
                    (e.DateType == 1 ? QStringLiteral("岁") : QStringLiteral("周年"));
    }
    return text;
}

// Each event is written out as soon as it is built and freed, so that memory stays with the text and does
// not grow with a tree of every event.
struct EventWriter {
    QByteArray& out;
    icaltimetype stamp;
    const IcsOptions& options;

    void add(const QByteArray& uid, Date day, const QString& summary, const QString& description, bool alarm,
             const char* rrule = nullptr)
    {
        Component ev(icalcomponent_new_vevent(), &icalcomponent_free);
        icalcomponent_add_property(ev.get(), icalproperty_new_uid(uid.constData()));
        icalcomponent_add_property(ev.get(), icalproperty_new_dtstamp(stamp));
        icalcomponent_add_property(ev.get(), icalproperty_new_dtstart(allDay(day)));
        icalcomponent_add_property(ev.get(), icalproperty_new_dtend(allDay(AddDays(day, 1))));
        icalcomponent_add_property(ev.get(), icalproperty_new_summary(summary.toUtf8().constData()));
        if (!description.isEmpty())
            icalcomponent_add_property(ev.get(),
                                       icalproperty_new_description(description.toUtf8().constData()));
        // An occasion takes no time of the day.
        icalcomponent_add_property(ev.get(), icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
        if (rrule)
            icalcomponent_add_property(ev.get(),
                                       icalproperty_new_rrule(icalrecurrencetype_from_string(rrule)));
        if (alarm && options.remind) {
            icalcomponent* a = icalcomponent_new_valarm();
            icalcomponent_add_property(a, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icaltriggertype trigger{};
            trigger.time = icaltime_null_time();
            trigger.duration = icaldurationtype_from_int(-options.remindDays * 86400);
            icalcomponent_add_property(a, icalproperty_new_trigger(trigger));
            icalcomponent_add_property(a, icalproperty_new_description(summary.toUtf8().constData()));
            icalcomponent_add_component(ev.get(), a);
        }
        char* text = icalcomponent_as_ical_string_r(ev.get());
        out += text;
        icalmemory_free_buffer(text);
    }
};

} // namespace

std::vector<Date> Occurrences(const Records& records, const clsInfoDate& entry, int years)
{
    std::vector<Date> days;
    FixedClock clock;
    clock.day = records.clock().Today();
    const int endYear = YearOf(clock.day) + std::max(years, 0);
    const Date end = MakeDate(endYear, MonthOf(clock.day), DayOf(clock.day))
                         .value_or(*MakeDate(endYear, 3, 1)); // 29 February in a common year
    Records engine(QString(), clock);
    engine.SetShortMonthRule(records.ShortMonthRule());
    clsInfoDate probe = entry;
    const Date stale = *MakeDate(1970, 1, 1);
    while (clock.day < end && clock.day <= kLastDay) {
        probe.NextGLDate = stale;
        engine.UpdateOccurrence(probe);
        const Date next = probe.NextGLDate;
        // The engine leaves the stale date when no later year has the day.
        if (next < clock.day || next >= end || next > kLastDay)
            break;
        days.push_back(next);
        clock.day = AddDays(next, 1);
    }
    return days;
}

QByteArray ExportIcs(const Records& records, const IcsOptions& options)
{
    // The calendar's own lines come from libical too; its events are written one by one in between.
    Component calendar(icalcomponent_new_vcalendar(), &icalcomponent_free);
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Memvela//Memvela 1.0//ZH"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
    char* frame = icalcomponent_as_ical_string_r(calendar.get());
    const QByteArray whole(frame);
    icalmemory_free_buffer(frame);
    const qsizetype end = whole.lastIndexOf("END:VCALENDAR");
    QByteArray out = whole.left(end);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const icaltimetype stamp =
        icaltime_from_timet_with_zone(now.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
    EventWriter events{out, stamp, options};

    for (int i = 0; i < records.CountdownItems.Count(); ++i) {
        const clsInfoDate& e = *records.CountdownItems.ItemAt(i);
        const bool lunar = e.isGL != 1;
        const bool ageChanges = options.showAge && (e.DateType == 1 || e.DateType == 2);
        if (!lunar && !ageChanges) {
            // One event recurring every year from the entry's own day. Four years hold a 29 February.
            const std::vector<Date> next = Occurrences(records, e, 5);
            if (next.empty())
                continue;
            const Date start =
                std::min(MakeDate(e.tYear, e.tMonth, e.tDay).value_or(next.front()), next.front());
            const bool leapDay = e.tMonth == 2 && e.tDay == 29;
            // 29 February: the last day of February where the short-month rule holds, otherwise leap years
            // only (a yearly recurrence skips days a year lacks).
            const char* rule =
                leapDay && records.ShortMonthRule() ? "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1" : "FREQ=YEARLY";
            events.add(uidFor(e, QStringLiteral("yearly")), start, e.Tip, {}, true, rule);
            continue;
        }
        // A lunar date or a changing age: one event per year.
        for (const Date day : Occurrences(records, e, options.years)) {
            events.add(uidFor(e, QString::number(YearOf(day))), day, summaryFor(e, day, options.showAge),
                       lunar ? lunarWords(day) : QString(), true);
        }
    }
    for (int i = 0; i < records.CountUpItems.Count(); ++i) {
        const clsInfoDate& e = *records.CountUpItems.ItemAt(i);
        events.add(uidFor(e, QString::number(YearOf(e.GLDate))), e.GLDate, e.Tip,
                   e.isGL != 1 ? lunarWords(e.GLDate) : QString(), false);
    }
    out += whole.mid(end);
    return out;
}

} // namespace memvela
