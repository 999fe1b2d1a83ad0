// BuiltInServices: the window's services over the network, calendar and iCalendar rooms themselves, for
// the network module and for every program that links those rooms (tests, benchmarks). Only Services()
// leaves this file: the window module defines its own, and nothing else here may draw this file into
// its link.
#include "services/WindowServices.h"

#include "caldav/CalDavPassword.h"
#include "caldav/CalDavScheduler.h"
#include "exchange/IcsExport.h"
#include "net/NetworkReadFacility.h"
#include "prefs/Preferences.h"

#include <QSettings>

#include <utility>

namespace memvela {

namespace {

class SchedulerPublishing final : public CalDavPublishing {
public:
    // Both callbacks hold records and settings by reference, so those must outlive this object.
    // The planner builds a fresh Preferences view over settings on each call, so it sees later
    // changes to them. The password callback turns a missing password into an empty one.
    SchedulerPublishing(const Records& records, QSettings& settings,
                        std::function<void(const CalDavOutcome&)> finished)
        : m_scheduler(
              [&records, &settings] { return PlanCalDavEvents(records, Preferences(settings)); },
              [](const CalDavAccount& account) {
                  return CalDavPassword::Read(account.url.toString(), account.user).value_or(QString());
              })
    {
        // m_scheduler is the context object, so the connection ends with it. Each result becomes
        // an outcome carrying DescribePublish's text.
        QObject::connect(&m_scheduler, &CalDavScheduler::finished, &m_scheduler,
                         [finished = std::move(finished)](const PublishResult& result) {
                             finished({result.ok, DescribePublish(result)});
                         });
    }

    void SetAccount(const QString& address, const QString& user) override
    {
        CalDavAccount account;
        // With an empty address the scheduler gets a default account. The password stays empty
        // here; the scheduler asks for it through the callback above.
        if (!address.isEmpty())
            account = {CalDavClient::AddressFrom(address), user, {}};
        m_scheduler.SetAccount(account);
    }
    void Changed() override { m_scheduler.Changed(); }
    bool retrying() const override { return m_scheduler.retrying(); }

private:
    CalDavScheduler m_scheduler;
};

class BuiltInServices final : public WindowServices {
public:
    std::unique_ptr<ReadFacility> NewReadFacility() override
    {
        return std::make_unique<NetworkReadFacility>();
    }

    std::unique_ptr<CalDavPublishing> NewCalDavPublishing(const Records& records, QSettings& settings,
                                                          std::function<void(const CalDavOutcome&)> finished,
                                                          QString*) override
    {
        // The error pointer is never written: the built-in publishing is always made.
        return std::make_unique<SchedulerPublishing>(records, settings, std::move(finished));
    }

    QString CalDavAddressProblem(const QUrl& url, bool allowPlainHttp) override
    {
        return CalDavClient::AddressProblem(url, allowPlainHttp);
    }

    bool PasswordStoreBuiltIn() override { return CalDavPassword::StoreBuiltIn(); }

    void StorePassword(const QString& address, const QString& user, const QString& password, QObject* context,
                       std::function<void(const QString& error)> done) override
    {
        CalDavPassword::Store(address, user, password, context, std::move(done));
    }

    CalendarSearch FindCalendars(const QUrl& address, const QString& user) override
    {
        CalDavAccount account{address, user, {}};
        // The password is read anew on each call; a missing one is sent as empty rather than
        // ending the search.
        account.password = CalDavPassword::Read(address.toString(), user).value_or(QString());
        CalDavClient client(account);
        CalendarSearch search;
        const auto calendars = client.FindCalendars();
        // ok follows only whether calendars came back; home and error are copied from the client
        // in every case.
        search.ok = calendars.has_value();
        search.calendars = calendars.value_or(std::vector<CalDavCalendar>());
        search.home = client.home();
        search.error = client.error();
        return search;
    }

    bool ExportIcs(const Records& records, const Preferences& prefs, QByteArray* bytes, int* exported,
                   QString*) override
    {
        *bytes = memvela::ExportIcs(records, IcsOptionsFrom(prefs), exported);
        // Always true: the export is linked in here, so the error pointer is never written.
        return true;
    }
};

} // namespace

WindowServices& Services()
{
    // A function-local static: built on the first call, with initialisation that C++ makes
    // thread-safe, and kept until program exit.
    static BuiltInServices services;
    return services;
}

} // namespace memvela
