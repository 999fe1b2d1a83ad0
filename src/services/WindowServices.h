// WindowServices: what the window asks of the network, the calendar publish and the iCalendar export:
// the release page's reader, the publish that follows the list, the settings group's address check,
// password and connection test, and the export to a .ics file. The window module maps none of Qt
// Network, libical or the secret store before its first paint: it takes these from modules it loads
// the first time one is asked for (libmemvela-net, libmemvela-ics). Tests, benchmarks and the network
// module itself have them built in.
#pragma once

#include "caldav/CalDavClient.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QSettings;

namespace memvela {

class Preferences;
class ReadFacility;
class Records;

// The publish that follows the list (CalDavScheduler): after a change, at start and every new day.
class CalDavPublishing {
public:
    virtual ~CalDavPublishing() = default;
    // The address as the settings hold it, and the user; an empty address stops publishing.
    virtual void SetAccount(const QString& address, const QString& user) = 0;
    // The list changed.
    virtual void Changed() = 0;
    // A failed publish waits to be tried again.
    virtual bool retrying() const = 0;
};

// One publish as the window tells it: the summary ("已同步 N 项…") when it went through, else why not.
struct CalDavOutcome {
    bool ok = false;
    QString text;
};

// What the connection test found behind an address (CalDavClient::FindCalendars).
struct CalendarSearch {
    bool ok = false;
    std::vector<CalDavCalendar> calendars;
    QUrl home;
    QString error;
};

class WindowServices {
public:
    // The release page's reader; null when the network module cannot be loaded.
    virtual std::unique_ptr<ReadFacility> NewReadFacility() = 0;
    // Publishing records to the account of settings, planned on the caller's thread, each outcome told
    // to finished there. Null, with why in error, when the network module cannot be loaded.
    virtual std::unique_ptr<CalDavPublishing>
    NewCalDavPublishing(const Records& records, QSettings& settings,
                        std::function<void(const CalDavOutcome&)> finished, QString* error) = 0;
    // CalDavClient::AddressProblem.
    virtual QString CalDavAddressProblem(const QUrl& url, bool allowPlainHttp) = 0;
    // CalDavPassword::StoreBuiltIn and Store.
    virtual bool PasswordStoreBuiltIn() = 0;
    virtual void StorePassword(const QString& address, const QString& user, const QString& password,
                               QObject* context, std::function<void(const QString& error)> done) = 0;
    // The calendars behind address for user, with the password kept for them. Waits for the network:
    // a worker thread's call.
    virtual CalendarSearch FindCalendars(const QUrl& address, const QString& user) = 0;
    // The entries as an iCalendar file under the options of prefs; false, with why in error, when the
    // iCalendar module cannot be loaded.
    virtual bool ExportIcs(const Records& records, const Preferences& prefs, QByteArray* bytes, int* exported,
                           QString* error) = 0;

protected:
    ~WindowServices() = default;
};

// The services in use, safe to call from any thread. Defined twice: built in by
// services/BuiltInServices.cpp, and as loaded from the modules by the window module, whose own object
// file comes before every library in its link, so that the built-in ones never reach it.
WindowServices& Services();

} // namespace memvela
