// Publishing to a real Radicale on loopback, read back by python3-caldav (a second, independent
// client): the first publish against the program's own occurrence rule, edits and deletes, a foreign
// event, an event changed on the server, a refused login, a server that goes away and comes back, https
// with a test CA, and the command line.
#include "caldav/CalDavPassword.h"
#include "caldav/CalDavPublisher.h"
#include "caldav/CalDavScheduler.h"
#include "cli/PublishCommand.h"
#include "exchange/ExchangeFixture.h"
#include "exchange/IcsExport.h"

#include "RadicaleServer.h"
#include "common/LocalHttpServer.h"

#include <QDate>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSslConfiguration>
#include <QTimer>

#include <map>

namespace memvela {
namespace {

// One event as the second client reports it, filled from one JSON line; alarms are offsets in
// seconds, such as -226800 for three days before at 09:00.
struct Event {
    QString name, uid, summary;
    bool recurring = false;
    bool allDay = false;
    QStringList dates;
    std::vector<int> alarms;
};

class Publish : public ExchangeFixture {
protected:
    // The https flag goes to the Radicale server; PublishHttps passes true. m_prefs is built on
    // m_store, and that works because members are constructed in the order they are declared, with
    // m_store coming first.
    explicit Publish(bool https = false)
        : m_server(https), m_store(path(QStringLiteral("Memvela.ini")), QSettings::IniFormat),
          m_prefs(m_store)
    {
    }

    // ISO dates such as 2027-06-01, in the same form the Python client writes, so the two can be
    // compared as strings.
    static QString iso(Date d) { return QDate(YearOf(d), MonthOf(d), DayOf(d)).toString(Qt::ISODate); }

    void SetUp() override
    {
        // Start reports trouble as text, and an empty string means the server is up.
        const QString error = m_server.Start();
        // A Radicale that cannot start is a failure: the publish would go untested.
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    CalDavAccount account(const QString& at = QStringLiteral("/"),
                          const QString& password = QString::fromLatin1(RadicaleServer::kPassword)) const
    {
        // at is a path on the test server, the root by default, so a test can point the account
        // straight at a given calendar.
        return {QUrl(m_server.url(at)), QString::fromLatin1(RadicaleServer::kUser), password};
    }

    PublishResult publish(const CalDavAccount& to)
    {
        // m_state carries between calls, so a second publish in the same test compares against
        // what the first one wrote.
        return PublishToCalDav(to, PlanCalDavEvents(m_records, m_prefs), m_state);
    }

    QString calendarUrl() const { return m_state.calendar; }

    // Every event of a calendar by the second client, dates between two years.
    std::vector<Event> readBack(const QString& calendar, int first = 2026, int last = 2037)
    {
        // The Python script runs as a separate client with the test's credentials and the range of
        // years to list.
        QStringList args{QStringLiteral(MEMVELA_TEST_SOURCE_DIR "/read_caldav.py"),
                         QStringLiteral("dump"),
                         calendar,
                         QString::fromLatin1(RadicaleServer::kUser),
                         QString::fromLatin1(RadicaleServer::kPassword),
                         QString::number(first),
                         QString::number(last)};
        // An https calendar also gets the test CA file, so the Python client checks the server
        // against it.
        if (calendar.startsWith(QLatin1String("https")))
            args << m_server.caFile();
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), args);
        // EXPECT rather than ASSERT because readBack returns a value; a failed run still yields an
        // empty list, which the test's own checks then catch.
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        std::vector<Event> events;
        // One JSON object per line; empty pieces, such as the one after the last line break, are
        // skipped.
        for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            Event e{o[u"name"].toString(),
                    o[u"uid"].toString(),
                    o[u"summary"].toString(),
                    o[u"recurring"].toBool(),
                    o[u"allDay"].toBool(),
                    {},
                    {}};
            for (const auto& d : o[u"dates"].toArray())
                e.dates << d.toString();
            for (const auto& a : o[u"alarms"].toArray())
                e.alarms.push_back(a.toInt());
            events.push_back(e);
        }
        return events;
    }

    void putForeign(const QString& calendar)
    {
        const QString file = path(QStringLiteral("foreign.ics"));
        // A UID outside kCalDavPrefix marks an event that some other program wrote.
        writeAll(file, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\n"
                       "UID:dentist-4711@example.org\r\nDTSTAMP:20261201T100000Z\r\n"
                       "DTSTART:20270110T090000Z\r\nDTEND:20270110T100000Z\r\nSUMMARY:Dentist\r\n"
                       "END:VEVENT\r\nEND:VCALENDAR\r\n");
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(MEMVELA_TEST_SOURCE_DIR "/read_caldav.py"), QStringLiteral("put"),
                      calendar, QString::fromLatin1(RadicaleServer::kUser),
                      QString::fromLatin1(RadicaleServer::kPassword), file});
        // ASSERT is allowed here because putForeign returns void; a failure ends only this helper,
        // so the test's later checks expose it.
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }

    // The titles, each once, sorted.
    static QStringList summaries(const std::vector<Event>& events)
    {
        QStringList all;
        for (const Event& e : events)
            all << e.summary;
        // Titles are deduplicated because one entry can span many events, such as a lunar date
        // that gets an event each year.
        all.removeDuplicates();
        all.sort();
        return all;
    }

    // The dates the program's own rule gives an entry from today for the export's ten years.
    QStringList expected(const clsInfoDate& e)
    {
        QStringList days;
        // The program's own occurrence rule, over IcsOptions().years, gives the dates the server
        // is expected to hold.
        for (const Occurrence& at : Occurrences(m_records, e, IcsOptions().years))
            days << iso(at.day);
        return days;
    }

    // The dates in [today, today + 10 years) of the events titled `summary`.
    QStringList datesOf(const std::vector<Event>& events, const QString& summary)
    {
        const QString from = iso(m_clock.Today());
        // The upper bound is 12-13 ten years on: with a 2026 today it is 2036-12-13. Dates in
        // equal-width ISO form order like the days themselves, so the string comparisons below
        // select the range.
        const QString to = iso(*MakeDate(YearOf(m_clock.Today()) + 10, 12, 13));
        QStringList days;
        for (const Event& e : events) {
            if (e.summary != summary)
                continue;
            for (const QString& d : e.dates)
                if (d >= from && d < to)
                    days << d;
        }
        days.sort();
        return days;
    }

    RadicaleServer m_server;
    QSettings m_store;
    Preferences m_prefs;
    // Holds the calendar's address and what was written to it, and it persists across the
    // publishes made within one test.
    CalDavState m_state;
};

TEST_F(Publish, FirstPublishGivesEveryEntryOnTheDaysOfTheOccurrenceRule)
{
    const clsInfoDate& gregorian = add(1, QStringLiteral("小明生日"), 1990, 3, 15, 1);
    const clsInfoDate& lunar = add(1, QStringLiteral("奶奶生日"), 1940, 8, 15, 0);
    const clsInfoDate& leap = add(2, QStringLiteral("闰四月纪念"), 2020, 4, 10, 2);
    add(10, QStringLiteral("在一起"), 2025, 6, 1, 1);
    m_prefs.SetRemindDays(3);

    const PublishResult result = publish(account());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // Four entries are counted, though the count-up entry gives no event under its own title.
    EXPECT_EQ(result.entries, 4);
    EXPECT_EQ(DescribePublish(result), QStringLiteral("已同步 4 项"));
    // The server's root led to a calendar of Memvela's own.
    EXPECT_TRUE(calendarUrl().endsWith(QLatin1String("/alice/memvela/"))) << calendarUrl().toStdString();

    const std::vector<Event> events = readBack(calendarUrl());
    for (const clsInfoDate* e : {&gregorian, &lunar, &leap}) {
        SCOPED_TRACE(e->Tip.toStdString());
        const QStringList days = expected(*e);
        // At least nine dates in the ten-year span, so the comparison that follows is not a
        // trivial match of empty lists.
        EXPECT_GE(days.size(), 9);
        EXPECT_EQ(datesOf(events, e->Tip), days);
    }
    // A Gregorian date is one yearly event; the lunar ones an event a year.
    int yearly = 0;
    for (const Event& e : events) {
        yearly += e.recurring ? 1 : 0;
        EXPECT_TRUE(e.allDay) << e.summary.toStdString();
        EXPECT_TRUE(e.uid.startsWith(QLatin1String(kCalDavPrefix))) << e.uid.toStdString();
        // chopped(4) drops the four characters of .ics, so a resource named X.ics must carry UID
        // X@memvela.
        EXPECT_EQ(e.uid, e.name.chopped(4) + QStringLiteral("@memvela"));
        // 09:00 three days before the all-day event.
        EXPECT_EQ(e.alarms, std::vector<int>{-3 * 86400 + 9 * 3600}) << e.summary.toStdString();
    }
    EXPECT_EQ(yearly, 1);
    // Count-up: the thousandth day and the anniversaries ahead.
    EXPECT_EQ(datesOf(events, QStringLiteral("在一起 第1000天")), QStringList{QStringLiteral("2028-02-25")});
    EXPECT_EQ(datesOf(events, QStringLiteral("在一起 2周年")), QStringList{QStringLiteral("2027-06-01")});
    EXPECT_EQ(datesOf(events, QStringLiteral("在一起")), QStringList{});
}

TEST_F(Publish, AWellKnownAddressMayLeadToAnotherServer)
{
    // The provider's front door sends everything to its CalDAV host, as RFC 6764 allows.
    LocalHttpServer front([this](QTcpSocket* socket, const QByteArray&) {
        // Each request is answered with a 301 pointing at Radicale's root, on a different port
        // from the front server.
        LocalHttpServer::Reply(socket, 301, {}, "Location: " + m_server.url().toUtf8() + "\r\n");
    });
    add(1, QStringLiteral("小明生日"), 1990, 3, 15, 1);
    const PublishResult result = publish({QUrl(front.url(QStringLiteral("/"))),
                                          QString::fromLatin1(RadicaleServer::kUser),
                                          QString::fromLatin1(RadicaleServer::kPassword)});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(calendarUrl().startsWith(m_server.url())) << calendarUrl().toStdString();
    EXPECT_EQ(summaries(readBack(calendarUrl())), QStringList{QStringLiteral("小明生日")});
}

TEST_F(Publish, EditsAndDeletesReplaceOnlyMemvelasOwnEvents)
{
    // A calendar the user already has, holding an event of another program, given by its own address.
    CalDavClient client(account());
    // Finds the user's calendars before making a new one beside them.
    ASSERT_TRUE(client.FindCalendars());
    const auto family = client.MakeCalendar(QStringLiteral("family"), QStringLiteral("Family"));
    ASSERT_TRUE(family) << client.error().toStdString();
    putForeign(family->url.toString());

    add(1, QStringLiteral("小明生日"), 1990, 3, 15, 1);
    const clsInfoDate& lunar = add(1, QStringLiteral("奶奶生日"), 1940, 8, 15, 0);
    const clsInfoDate& gone = add(3, QStringLiteral("结婚纪念"), 2010, 10, 1, 1);
    ASSERT_TRUE(publish(account(family->url.path())).ok);
    // Given a calendar's own path, the publish writes there and does not make a calendar of its
    // own.
    EXPECT_EQ(calendarUrl(), family->url.toString());
    const int first = int(readBack(calendarUrl()).size());

    // Nothing changed: nothing is sent.
    PublishResult again = publish(account(family->url.path()));
    ASSERT_TRUE(again.ok);
    // The plan's hashes match what m_state recorded, so the second publish creates, replaces,
    // deletes and restores nothing.
    EXPECT_EQ(again.created + again.replaced + again.deleted + again.restored, 0);

    // A renamed copy replaces the entry, as an edit in the program would.
    auto renamed = std::make_shared<clsInfoDate>(lunar);
    renamed->Tip = QStringLiteral("外婆生日");
    ASSERT_TRUE(m_records.ReplaceEntry(&lunar, renamed));
    ASSERT_TRUE(m_records.RemoveEntries({&gone}));
    const PublishResult changed = publish(account(family->url.path()));
    ASSERT_TRUE(changed.ok) << changed.error.toStdString();
    EXPECT_GT(changed.deleted, 0);

    const std::vector<Event> events = readBack(calendarUrl());
    const QStringList titles = summaries(events);
    EXPECT_FALSE(titles.contains(QStringLiteral("奶奶生日")));
    EXPECT_FALSE(titles.contains(QStringLiteral("结婚纪念")));
    EXPECT_TRUE(titles.contains(QStringLiteral("外婆生日")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Dentist")));
    EXPECT_EQ(int(events.size()), first - 1); // the festival's one yearly event went
}

TEST_F(Publish, AnEventChangedOnTheServerIsNoticedAndWrittenBack)
{
    add(1, QStringLiteral("小明生日"), 1990, 3, 15, 1);
    ASSERT_TRUE(publish(account()).ok);
    // m_state.written is ordered by name, so begin() gives the resource whose name sorts first.
    const QString name = m_state.written.begin()->first;
    // Someone edits it on the phone: the server's ETag changes.
    CalDavClient other(account());
    const QUrl resource = QUrl(calendarUrl()).resolved(QUrl(name));
    QByteArray ics = other.Send("GET", resource, {}, {}).body;
    ics.replace("SUMMARY:小明生日", "SUMMARY:edited");
    // Writing it back through a second client changes it on the server behind the publisher's
    // back.
    ASSERT_EQ(other.Send("PUT", resource, {}, ics).status / 100, 2);

    const PublishResult result = publish(account());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The edited event alone is written again; the following readBack shows the original title
    // back in place.
    EXPECT_EQ(result.restored, 1);
    EXPECT_EQ(summaries(readBack(calendarUrl())), QStringList{QStringLiteral("小明生日")});

    // A replace against an ETag that is no longer the server's is refused, not done blindly.
    CalDavClient stale(account());
    // A replace that names an ETag the server no longer has is refused and reported as Changed.
    EXPECT_FALSE(stale.Put(resource, ics, "\"not-the-current-tag\""));
    EXPECT_EQ(stale.fault(), CalDavClient::Fault::Changed);
}

TEST_F(Publish, AWrongPasswordWritesNothing)
{
    add(1, QStringLiteral("小明生日"), 1990, 3, 15, 1);
    const PublishResult result = publish(account(QStringLiteral("/"), QStringLiteral("wrong")));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.fault, CalDavClient::Fault::Login);
    EXPECT_EQ(result.error, QStringLiteral("服务器拒绝了登录：用户名或密码不对"));
    // Nothing was created in Radicale's storage for a login the server refused.
    EXPECT_FALSE(QDir(m_server.path(QStringLiteral("collections/collection-root/alice/memvela"))).exists());
}

// Waits for the scheduler's next outcome; the bound only keeps a broken run from hanging.
PublishResult nextOutcome(CalDavScheduler& scheduler)
{
    PublishResult outcome;
    // Preset to a failure, so a wait that times out reads as not ok rather than as success.
    outcome.error = QStringLiteral("no publish finished");
    QEventLoop loop;
    // With the loop as context, the connection is dropped when the loop is destroyed, so a later
    // finished signal cannot reach the lambda's dead locals.
    QObject::connect(&scheduler, &CalDavScheduler::finished, &loop, [&](const PublishResult& r) {
        outcome = r;
        loop.quit();
    });
    QTimer::singleShot(45000, &loop, &QEventLoop::quit);
    loop.exec();
    return outcome;
}

TEST_F(Publish, AChangeWhileTheServerIsDownArrivesWhenItIsBack)
{
    add(1, QStringLiteral("小明生日"), 1990, 3, 15, 1);
    int passwordAsks = 0;
    CalDavScheduler scheduler([this] { return PlanCalDavEvents(m_records, m_prefs); },
                              [&passwordAsks](const CalDavAccount&) {
                                  ++passwordAsks;
                                  return QString::fromLatin1(RadicaleServer::kPassword);
                              });
    // The scheduler keeps its own state in this file, apart from m_state.
    scheduler.setStatePath(path(QStringLiteral("state.json")));
    scheduler.setDelays(10, 100, 400);
    CalDavAccount to = account();
    // Cleared, so the scheduler must fetch the password through the callback given above.
    to.password.clear(); // asked for on the worker
    scheduler.SetAccount(to);
    ASSERT_TRUE(nextOutcome(scheduler).ok);
    // One publish has asked for the password once.
    EXPECT_EQ(passwordAsks, 1);

    m_server.Stop();
    add(1, QStringLiteral("小红生日"), 1995, 7, 1, 1);
    scheduler.Changed();
    const PublishResult down = nextOutcome(scheduler);
    EXPECT_FALSE(down.ok);
    EXPECT_EQ(down.fault, CalDavClient::Fault::Unreachable);
    // After failing on an unreachable server the scheduler keeps trying.
    EXPECT_TRUE(scheduler.retrying());

    const QString error = m_server.Start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    PublishResult back = nextOutcome(scheduler);
    // Tries already under way before the server came back can still fail as Unreachable, so these
    // are skipped until one that reached the server finishes.
    while (!back.ok && back.fault == CalDavClient::Fault::Unreachable)
        back = nextOutcome(scheduler);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    // Read from the file the scheduler saved, because m_state was never used by it.
    const CalDavState state = CalDavState::Load(path(QStringLiteral("state.json")));
    EXPECT_EQ(summaries(readBack(state.calendar)),
              (QStringList{QStringLiteral("小明生日"), QStringLiteral("小红生日")}));
    // Once a publish succeeds, retrying ends.
    EXPECT_FALSE(scheduler.retrying());
}

// A separate suite name for the command-line tests, with the same fixture.
class PublishCommandLine : public Publish {};

TEST_F(PublishCommandLine, ExitStatusAndOneLineForEachOutcome)
{
    add(1, QStringLiteral("小明生日"), 1990, 3, 15, 1);
    add(1, QStringLiteral("奶奶生日"), 1940, 8, 15, 0);
    // A copy of the data file, so each case can show the command never changed it.
    const QByteArray data = readAll(dataPath());
    // Points the user's data directory into the test directory, so anything kept there stays
    // inside the test.
    qputenv("XDG_DATA_HOME", path(QStringLiteral("share")).toUtf8());
    m_prefs.SetCalDavUser(QString::fromLatin1(RadicaleServer::kUser));
    const QString good = m_server.url();
    // Without a secret store the password stays for this session: the command line of this process finds it.
    QString storeError;
    // The return values are ignored: wherever the store refuses, the session keeps the password,
    // and this process's command finds it either way.
    CalDavPassword::Write(good, QString::fromLatin1(RadicaleServer::kUser),
                          QString::fromLatin1(RadicaleServer::kPassword), &storeError);
    // A user whose stored password the server will refuse.
    CalDavPassword::Write(good, QStringLiteral("mallory"), QStringLiteral("guess"), &storeError);

    struct Case {
        const char* what;
        QString url, user;
        int status;
        QString line;
    } cases[] = {
        {"bad address",
         QStringLiteral("ftp://127.0.0.1/"),
         {},
         1,
         QStringLiteral("日历地址不对：应以 https:// 开头，后接服务器名")},
        {"refused login", good, QStringLiteral("mallory"), 1,
         QStringLiteral("服务器拒绝了登录：用户名或密码不对")},
        {"unreachable",
         QStringLiteral("http://127.0.0.1:1/"),
         {},
         1,
         QStringLiteral("连不上服务器（连接被拒绝）")},
        {"published", good, {}, 0, QStringLiteral("已同步 2 项")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        const int status =
            PublishCalDavCommand({dataPath(), m_store, m_clock, outStream, errStream}, c.url, c.user, false);
        EXPECT_EQ(status, c.status);
        // Exactly one line, ending in a newline, goes to stdout on success and to stderr on
        // failure.
        EXPECT_EQ((status == 0 ? out : err), c.line + u'\n'); // one line
        // The other stream stays empty.
        EXPECT_TRUE((status == 0 ? err : out).isEmpty());
        EXPECT_EQ(readAll(dataPath()), data);
    }
    EXPECT_EQ(summaries(readBack(m_server.url(QStringLiteral("/alice/memvela/")))),
              (QStringList{QStringLiteral("奶奶生日"), QStringLiteral("小明生日")}));
    // The refused user got no collection.
    EXPECT_FALSE(QDir(m_server.path(QStringLiteral("collections/collection-root/mallory"))).exists());
}

class PublishHttps : public Publish {
protected:
    PublishHttps() : Publish(true) {}
};

TEST_F(PublishHttps, OnlyACertificateFromATrustedCaIsAccepted)
{
    add(1, QStringLiteral("小明生日"), 1990, 3, 15, 1);
    // The test CA is not among the default ones, so the handshake fails and the fault is Tls.
    const PublishResult untrusted = publish(account());
    EXPECT_FALSE(untrusted.ok);
    EXPECT_EQ(untrusted.fault, CalDavClient::Fault::Tls);

    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    ASSERT_TRUE(trusting.addCaCertificates(m_server.caFile()));
    QSslConfiguration::setDefaultConfiguration(trusting);
    const PublishResult trusted = publish(account());
    // The old default is restored before the ASSERT, since a failed assertion returns at once and
    // would leave every later test trusting the test CA.
    QSslConfiguration::setDefaultConfiguration(before);
    ASSERT_TRUE(trusted.ok) << trusted.error.toStdString();
    EXPECT_TRUE(calendarUrl().startsWith(QLatin1String("https://")));
    EXPECT_EQ(summaries(readBack(calendarUrl())), QStringList{QStringLiteral("小明生日")});
}

} // namespace
} // namespace memvela

namespace memvela {
namespace {

// The plan alone, no server: titles as the list shows them, and names that follow the entry.
class Plan : public ExchangeFixture {
protected:
    Plan() : m_store(path(QStringLiteral("Memvela.ini")), QSettings::IniFormat), m_prefs(m_store) {}
    QSettings m_store;
    Preferences m_prefs;
};

TEST_F(Plan, AgesMakeAnEventAYearAndNamesFollowTheEntry)
{
    const clsInfoDate& born = add(1, QStringLiteral("小明生日"), 1990, 3, 15, 1);
    // With ages shown, each year gets its own event, whose title carries the age.
    m_prefs.SetShowAge(true);
    const CalDavPlan plan = PlanCalDavEvents(m_records, m_prefs);
    // Ten events, one each for 2027 to 2036.
    ASSERT_EQ(plan.events.size(), 10u);
    int year = 2027;
    // plan.events is ordered by name and the names end in the year and date, so years come in
    // order: the first ends -20270315.ics and reads 小明生日 37岁.
    for (const auto& [name, event] : plan.events) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.startsWith(QLatin1String(kCalDavPrefix)));
        EXPECT_TRUE(name.endsWith(QStringLiteral("-%1").arg(year) + QStringLiteral("0315.ics")));
        EXPECT_TRUE(event.ics.contains(QStringLiteral("SUMMARY:小明生日 %1岁").arg(year - 1990).toUtf8()));
        EXPECT_TRUE(event.ics.contains("UID:" + name.chopped(4).toUtf8() + "@memvela"));
        ++year;
    }
    // The same list gives the same names and hashes; a renamed entry, other names.
    const CalDavPlan again = PlanCalDavEvents(m_records, m_prefs);
    ASSERT_EQ(again.events.size(), plan.events.size());
    for (auto a = plan.events.begin(), b = again.events.begin(); a != plan.events.end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first);
        EXPECT_EQ(a->second.hash, b->second.hash);
    }
    auto renamed = std::make_shared<clsInfoDate>(born);
    renamed->Tip = QStringLiteral("小明");
    ASSERT_TRUE(m_records.ReplaceEntry(&born, renamed));
    const CalDavPlan after = PlanCalDavEvents(m_records, m_prefs);
    ASSERT_FALSE(after.events.empty());
    // After the rename, the first resource name is one the first plan never had, so names follow
    // the entry's title.
    EXPECT_EQ(plan.events.count(after.events.begin()->first), 0u);
}

} // namespace
} // namespace memvela
