// IcsExport: building the VCALENDAR with libical.
#include "exchange/IcsExport.h"
#include "records/EntryName.h"

#include "calendar/clsLunar.h"
#include "records/DateRule.h"
#include "records/EntryKind.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <libical/ical.h>

#include <algorithm>
#include <memory>

namespace memvela {

namespace {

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
    const clsLunar& lunar = clsLunar::Shared();
    const auto l = lunar.GetTheLunarDate(d);
    if (!l)
        return {};
    return QStringLiteral("农历") + (l->isLeap ? QStringLiteral("闰") : QString()) +
           QString::fromStdString(lunar.HanZiYue(l->lmonth)) +
           QString::fromStdString(lunar.HanZiDay(l->lday));
}

// Ages and anniversaries are those of a dated birthday or memorial day.
bool hasAge(const clsInfoDate& e)
{
    const int32_t kind = KindOf(e.DateType);
    return (kind == kBirthday || kind == kMemorialDay) && HasYear(e);
}

QString summaryFor(const clsInfoDate& e, const Occurrence& at, bool showAge)
{
    QString text = CleanEntryName(e.Tip);
    const int age = at.year - e.tYear;
    if (showAge && hasAge(e) && age >= 1)
        text += QLatin1Char(' ') + QString::number(age) +
                (KindOf(e.DateType) == kBirthday ? QStringLiteral("岁") : QStringLiteral("周年"));
    return text;
}

// Each event is written out as soon as it is built and freed, so that memory stays with the text and does
// not grow with a tree of every event.
struct EventWriter {
    const IcsEventSink& sink;
    icaltimetype stamp;
    const IcsOptions& options;
    const clsInfoDate* entry = nullptr; // the entry whose events are being written

    void add(const QByteArray& ownUid, Date day, const QString& summary, const QString& description,
             bool alarm, const char* rrule = nullptr)
    {
        const QByteArray uid = options.uid ? options.uid(*entry, day, rrule != nullptr) : ownUid;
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
            trigger.duration =
                icaldurationtype_from_int(-options.remindDays * 86400 + options.alarmHour * 3600);
            icalcomponent_add_property(a, icalproperty_new_trigger(trigger));
            icalcomponent_add_property(a, icalproperty_new_description(summary.toUtf8().constData()));
            icalcomponent_add_component(ev.get(), a);
        }
        char* text = icalcomponent_as_ical_string_r(ev.get());
        sink(*entry, day, rrule != nullptr, QByteArray(text));
        icalmemory_free_buffer(text);
    }
};

// A count-up entry's days worth a note ahead: day 100, every thousandth day, each anniversary.
void addMilestones(const Records& records, const clsInfoDate& e, const IcsOptions& options,
                   EventWriter& events)
{
    const Date today = records.clock().Today();
    const Date end = AddDays(today, 366 * std::max(options.years, 0));
    std::vector<std::pair<Date, QString>> days;
    for (int n = 100; n <= 100000; n = n == 100 ? 1000 : n + 1000) {
        const Date day = AddDays(e.GLDate, n - 1); // the entry's own date is day 1
        if (day >= today && day < end)
            days.emplace_back(day, QStringLiteral("第%1天").arg(n));
    }
    for (const Occurrence& at : Occurrences(records, e, options.years)) {
        if (at.year > e.tYear)
            days.emplace_back(at.day, QStringLiteral("%1周年").arg(at.year - e.tYear));
    }
    std::sort(days.begin(), days.end());
    for (const auto& [day, words] : days)
        events.add(uidFor(e, QString::number(YearOf(day))), day, e.Tip + QLatin1Char(' ') + words,
                   e.isGL != 1 ? lunarWords(day) : QString(), true);
}

} // namespace

std::vector<Occurrence> Occurrences(const Records& records, const clsInfoDate& entry, int years)
{
    std::vector<Occurrence> found;
    Date from = records.clock().Today();
    const int endYear = YearOf(from) + std::max(years, 0);
    const Date end = MakeDate(endYear, MonthOf(from), DayOf(from))
                         .value_or(*MakeDate(endYear, 3, 1)); // 29 February in a common year
    const OccurrenceRules rules{records.ShortMonthRule()};
    while (from < end && from <= kLastDay) {
        const auto next = NextOccurrence(entry, from, rules);
        // A one-time entry's day may lie behind: it has no other.
        if (!next || next->day < from || next->day >= end || next->day > kLastDay)
            break;
        found.push_back(*next);
        from = AddDays(next->day, 1);
    }
    return found;
}

IcsOptions IcsOptionsFrom(const Preferences& prefs)
{
    IcsOptions options;
    options.showAge = prefs.ShowAge();
    options.remind = prefs.Remind();
    options.remindDays = prefs.RemindDays();
    return options;
}

// The calendar's own lines before and after its events, from libical too.
static std::pair<QByteArray, QByteArray> calendarFrame()
{
    Component calendar(icalcomponent_new_vcalendar(), &icalcomponent_free);
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Memvela//Memvela 1.0//ZH"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
    char* frame = icalcomponent_as_ical_string_r(calendar.get());
    const QByteArray whole(frame);
    icalmemory_free_buffer(frame);
    const qsizetype end = whole.lastIndexOf("END:VCALENDAR");
    return {whole.left(end), whole.mid(end)};
}

QByteArray IcsCalendar(const QByteArray& vevents)
{
    const auto [head, tail] = calendarFrame();
    return head + vevents + tail;
}

QByteArray ExportIcs(const Records& records, const IcsOptions& options, int* exported)
{
    // The events are written one by one between the calendar's own lines.
    // Named, not a structured binding: clang 14, which builds the fuzz targets, cannot capture one.
    const auto frame = calendarFrame();
    QByteArray out = frame.first;
    const int entries =
        ForEachIcsEvent(records, options,
                        [&out](const clsInfoDate&, Date, bool, const QByteArray& vevent) { out += vevent; });
    out += frame.second;
    if (exported)
        *exported = entries;
    return out;
}

int ForEachIcsEvent(const Records& records, const IcsOptions& options, const IcsEventSink& sink)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const icaltimetype stamp =
        icaltime_from_timet_with_zone(now.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
    EventWriter events{sink, stamp, options};
    int entries = 0;

    for (int i = 0; i < records.CountdownItems().Count(); ++i) {
        const clsInfoDate& e = *records.CountdownItems().ItemAt(i);
        events.entry = &e;
        const bool lunar = e.isGL != 1;
        const bool ageChanges = options.showAge && hasAge(e);
        if (IsOneTime(e.DateType) && HasYear(e)) {
            // One event on its one day, reminded only while it lies ahead.
            const auto day =
                NextOccurrence(e, records.clock().Today(), OccurrenceRules{records.ShortMonthRule()});
            if (!day)
                continue;
            events.add(uidFor(e, QStringLiteral("once")), day->day, e.Tip,
                       lunar ? lunarWords(day->day) : QString(), day->day >= records.clock().Today());
            ++entries;
            continue;
        }
        if (!lunar && !ageChanges && !IsRule(e)) {
            // One event recurring every year from the entry's own day. Four years hold a 29 February.
            const std::vector<Occurrence> next = Occurrences(records, e, 5);
            if (next.empty())
                continue;
            const Date start =
                std::min(MakeDate(e.tYear, e.tMonth, e.tDay).value_or(next.front().day), next.front().day);
            const bool leapDay = e.tMonth == 2 && e.tDay == 29;
            // 29 February: the last day of February where the short-month rule holds, otherwise leap years
            // only (a yearly recurrence skips days a year lacks).
            const char* rule =
                leapDay && records.ShortMonthRule() ? "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1" : "FREQ=YEARLY";
            events.add(uidFor(e, QStringLiteral("yearly")), start, CleanEntryName(e.Tip), {}, true, rule);
            ++entries;
            continue;
        }
        // A lunar date, a rule or a changing age: one event per year.
        const std::vector<Occurrence> days = Occurrences(records, e, options.years);
        for (const Occurrence& at : days) {
            events.add(uidFor(e, QString::number(YearOf(at.day))), at.day, summaryFor(e, at, options.showAge),
                       lunar ? lunarWords(at.day) : RuleText(e), true);
        }
        entries += days.empty() ? 0 : 1;
    }
    for (int i = 0; i < records.CountUpItems().Count(); ++i) {
        const clsInfoDate& e = *records.CountUpItems().ItemAt(i);
        events.entry = &e;
        if (options.milestones) {
            addMilestones(records, e, options, events);
            ++entries;
            continue;
        }
        events.add(uidFor(e, QString::number(YearOf(e.GLDate))), e.GLDate, CleanEntryName(e.Tip),
                   e.isGL != 1 ? lunarWords(e.GLDate) : QString(), false);
        ++entries;
    }
    return entries;
}

} // namespace memvela
