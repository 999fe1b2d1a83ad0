// CalDavPublisher: the plan from the iCalendar export, and the publish against the server's listing.
#include "caldav/CalDavPublisher.h"

#include "exchange/IcsExport.h"
#include "records/EntryIdentity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <set>

namespace memvela {

namespace {

// The first 24 hex digits of the SHA-1 of the entry's key. Equal entries give equal parts, so the
// part names an entry's events in the calendar and tells later which entry a resource on the
// server came from.
QString entryPart(const clsInfoDate& e)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(EntryKey(e).toUtf8(), QCryptographicHash::Sha1).toHex().left(24));
}

// A yearly event is tagged "yearly", any other by its day as eight zero-padded digits, year 7
// month 3 day 5 giving "00070305". Only this eight-digit form is read back by dayOfName.
QString tagFor(Date day, bool yearly)
{
    if (yearly)
        return QStringLiteral("yearly");
    return QStringLiteral("%1%2%3")
        .arg(YearOf(day), 4, 10, QLatin1Char('0'))
        .arg(MonthOf(day), 2, 10, QLatin1Char('0'))
        .arg(DayOf(day), 2, 10, QLatin1Char('0'));
}

// The day a per-year event's name carries; nothing for a yearly one or a name of another form.
std::optional<Date> dayOfName(const QString& name)
{
    // The tag is the text after the last hyphen, up to its first dot. A name ending in
    // "-yearly.ics", or in a milestone counter like "-2.ics", gives a tag that is not eight long,
    // so no day.
    const QString tag = name.section(u'-', -1).section(u'.', 0, 0);
    if (tag.size() != 8)
        return std::nullopt;
    return MakeDate(tag.left(4).toInt(), tag.mid(4, 2).toInt(), tag.mid(6, 2).toInt());
}

// Drops the DTSTAMP lines, which iCalendar uses for the time an event was written out, so the hash
// changes only when what the event says changes. It does not change with each export.
QByteArray withoutStamp(const QByteArray& vevent)
{
    QByteArray out;
    for (const QByteArray& line : vevent.split('\n')) {
        if (!line.startsWith("DTSTAMP"))
            out += line + '\n';
    }
    return out;
}

// The last segment after the final slash, or the whole text when it has none; listing paths and
// plan names are compared by it.
QString fileName(const QString& path)
{
    return path.section(u'/', -1);
}

} // namespace

// Reminders at hour 9 and milestones are forced on whatever the preferences say. The event
// callback files each event under lastName, so it needs uid to have been called for that same
// event just before.
CalDavPlan PlanCalDavEvents(const Records& records, const Preferences& prefs)
{
    CalDavPlan plan;
    plan.today = records.clock().Today();
    IcsOptions options = IcsOptionsFrom(prefs);
    options.remind = true;
    options.alarmHour = 9;
    options.milestones = true;
    // The UID and the name come from the entry's identity and the event's day: an edited entry is another
    // entry, whose events replace the old ones; the same entry on the same day is the same event.
    std::map<std::pair<const clsInfoDate*, QString>, int> seen;
    // seen counts each name per entry, so a second event of one entry on one day gets "-2", a
    // third "-3".
    const auto nameFor = [&](const clsInfoDate& e, Date day, bool yearly) {
        QString name = QLatin1String(kCalDavPrefix) + entryPart(e) + u'-' + tagFor(day, yearly);
        if (const int n = ++seen[{&e, name}]; n > 1)
            name += u'-' + QString::number(n); // two milestones on one day
        return name;
    };
    QString lastName;
    options.uid = [&](const clsInfoDate& e, Date day, bool yearly) {
        lastName = nameFor(e, day, yearly);
        return lastName.toUtf8() + "@memvela";
    };
    plan.entries = ForEachIcsEvent(
        records, options, [&](const clsInfoDate& e, Date day, bool, const QByteArray& vevent) {
            CalDavEvent event;
            event.ics = IcsCalendar(vevent);
            event.hash = QCryptographicHash::hash(withoutStamp(vevent), QCryptographicHash::Sha1).toHex();
            event.entry = entryPart(e);
            event.day = day;
            plan.events[lastName + QStringLiteral(".ics")] = std::move(event);
        });
    return plan;
}

// A missing, unreadable or over-64-MiB file, or text that is not a JSON object, gives an empty
// state. Each written name holds a pair of ETag and hash, and missing elements become empty.
CalDavState CalDavState::Load(const QString& path)
{
    CalDavState state;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
        return state;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    state.address = root.value(QLatin1String("address")).toString();
    state.calendar = root.value(QLatin1String("calendar")).toString();
    const QJsonObject written = root.value(QLatin1String("written")).toObject();
    for (auto it = written.begin(); it != written.end(); ++it) {
        const QJsonArray pair = it.value().toArray();
        state.written[it.key()] = {pair.at(0).toString().toUtf8(), pair.at(1).toString().toUtf8()};
    }
    return state;
}

bool CalDavState::Save(const QString& path) const
{
    QJsonObject written;
    for (const auto& [name, tagAndHash] : this->written)
        written.insert(name,
                       QJsonArray{QString::fromUtf8(tagAndHash.first), QString::fromUtf8(tagAndHash.second)});
    QJsonObject root{{QStringLiteral("address"), address},
                     {QStringLiteral("calendar"), calendar},
                     {QStringLiteral("written"), written}};
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the file only on commit, so a failed save leaves the previous state
    // whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    return file.commit();
}

QString CalDavState::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/caldav-state.json");
}

// The state is updated as it goes, so after a failure it still records the puts and deletes that
// did succeed.
PublishResult PublishToCalDav(const CalDavAccount& account, const CalDavPlan& plan, CalDavState& state,
                              HttpGet::Limits limits)
{
    PublishResult result;
    CalDavClient client(account, limits);
    const auto fail = [&] {
        result.fault = client.fault();
        result.error = client.error();
        return result;
    };
    if (const QString problem = CalDavClient::AddressProblem(account.url, true); !problem.isEmpty()) {
        result.fault = CalDavClient::Fault::Address;
        result.error = problem;
        return result;
    }
    const QString address = account.url.toString();
    // The state belongs to one address; another address starts over with no calendar and nothing
    // written.
    if (state.address != address) {
        state = CalDavState();
        state.address = address;
    }

    std::optional<std::map<QString, QByteArray>> listing;
    // A remembered calendar that is gone (NoCalendar) falls through to discovery below; any other
    // fault ends the publish.
    if (!state.calendar.isEmpty()) {
        listing = client.List(QUrl(state.calendar));
        if (!listing && client.fault() != CalDavClient::Fault::NoCalendar)
            return fail();
    }
    if (!listing) {
        // Find the calendar: the address itself, or the one named Memvela, made when missing.
        const auto calendars = client.FindCalendars();
        if (!calendars)
            return fail();
        // Preference order: the calendar at the typed address, ignoring a trailing slash; else one
        // named Memvela; else a new one made in the calendar home, when discovery found a home.
        const QUrl given = account.url.adjusted(QUrl::StripTrailingSlash);
        std::optional<CalDavCalendar> chosen;
        for (const CalDavCalendar& c : *calendars) {
            if (c.url.adjusted(QUrl::StripTrailingSlash) == given)
                chosen = c;
        }
        for (const CalDavCalendar& c : *calendars) {
            if (!chosen && c.name == QLatin1String("Memvela"))
                chosen = c;
        }
        if (!chosen && !client.home().isEmpty())
            chosen = client.MakeCalendar(QStringLiteral("memvela"), QStringLiteral("Memvela"));
        if (!chosen) {
            if (client.fault() != CalDavClient::Fault::None)
                return fail();
            result.fault = CalDavClient::Fault::NoCalendar;
            result.error = QStringLiteral("这个地址下没有找到日历");
            return result;
        }
        state.calendar = chosen->url.toString();
        // ETags and hashes from another calendar say nothing about this one.
        state.written.clear();
        listing = client.List(chosen->url);
        if (!listing)
            return fail();
    }

    const QUrl calendar(state.calendar);
    std::map<QString, QByteArray> onServer; // our own resources only, by name
    for (const auto& [path, etag] : *listing) {
        if (fileName(path).startsWith(QLatin1String(kCalDavPrefix)))
            onServer[fileName(path)] = etag;
    }
    // A written name the server no longer lists was deleted elsewhere; forgetting it makes the
    // loop below create it again.
    for (auto it = state.written.begin(); it != state.written.end();) {
        it = onServer.count(it->first) ? std::next(it) : state.written.erase(it); // deleted elsewhere
    }

    bool missingTags = false;
    for (const auto& [name, event] : plan.events) {
        const auto there = onServer.find(name);
        const QByteArray serverTag = there != onServer.end() ? there->second : QByteArray();
        const auto mine = state.written.find(name);
        // Skipped only when the server's ETag is the one recorded, is not empty, and the content
        // hash is unchanged. An empty ETag is never trusted.
        if (there != onServer.end() && mine != state.written.end() && mine->second.first == serverTag &&
            !serverTag.isEmpty() && mine->second.second == event.hash)
            continue;
        // The condition is the server's current ETag, not the remembered one: empty gives a
        // create, otherwise a replace of exactly what the server holds.
        const auto tag = client.Put(calendar.resolved(QUrl(name)), event.ics, serverTag);
        if (!tag)
            return fail();
        // Example: on the server with the same hash recorded but a different ETag counts as
        // restored. A changed hash counts as replaced.
        if (there == onServer.end())
            ++result.created;
        else
            ++(mine != state.written.end() && mine->second.second == event.hash ? result.restored
                                                                                : result.replaced);
        state.written[name] = {*tag, event.hash};
        missingTags = missingTags || tag->isEmpty();
    }

    std::set<QString> entries;
    for (const auto& [name, event] : plan.events)
        entries.insert(event.entry);
    // Only our own resources that the plan no longer holds are deleted.
    for (const auto& [name, etag] : onServer) {
        if (plan.events.count(name))
            continue;
        // Last year's birthday of an entry still in the list stays in the calendar as history.
        const QString entry = name.mid(int(sizeof kCalDavPrefix) - 1).section(u'-', 0, 0);
        const auto day = dayOfName(name);
        // A yearly name, or one with a counter suffix, has no day and so is deleted when it is no
        // longer planned.
        if (entries.count(entry) && day && *day < plan.today)
            continue;
        if (!client.Delete(calendar.resolved(QUrl(name)), etag))
            return fail();
        state.written.erase(name);
        ++result.deleted;
    }

    // A failed listing here is ignored. The publish still counts as done, and the empty ETags stay
    // until a later publish.
    if (missingTags) {
        // The server gave no ETag for what it stored: take them from a listing, or the next publish would
        // see changes that are not there.
        if (const auto after = client.List(calendar)) {
            for (const auto& [path, etag] : *after) {
                const auto mine = state.written.find(fileName(path));
                if (mine != state.written.end() && mine->second.first.isEmpty())
                    mine->second.first = etag;
            }
        }
    }
    result.ok = true;
    result.entries = plan.entries;
    return result;
}

// The failure's sentence, or how many entries were exported.
QString DescribePublish(const PublishResult& result)
{
    if (!result.ok)
        return result.error;
    return QStringLiteral("已同步 %1 项").arg(result.entries);
}

} // namespace memvela
