// CalDavClient: the requests a one-way publisher makes of a CalDAV server (RFC 4791), over the
// release download's HTTP client and its limits: finding the calendar from a server's address (RFC 6764
// well-known address, the principal, its calendar home), listing a calendar's resources with their
// ETags, creating a calendar, and conditional PUT and DELETE. Each call waits for its answer in a local
// event loop: the publisher runs on a worker thread or in the command line, never in the window's.
#pragma once

#include "net/HttpGet.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>
#include <vector>

namespace memvela {

struct CalDavAccount {
    QUrl url; // a calendar collection, or a server or principal address to find one from
    QString user;
    QString password;
};

struct CalDavCalendar {
    QUrl url;
    QString name;
};

class CalDavClient {
public:
    enum class Fault { None, Address, Unreachable, Login, Tls, Server, Changed, NoCalendar };

    struct Answer {
        int status = 0;
        QByteArray body;
        QByteArray etag;
        QByteArray location;
        QString reason; // the transport's failure, when status is 0
    };

    explicit CalDavClient(CalDavAccount account, HttpGet::Limits limits = {});

    // The address as typed: without a scheme, https. Inline: the window reads addresses without the client.
    static QUrl AddressFrom(const QString& text)
    {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return {};
        return QUrl(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed,
                    QUrl::StrictMode);
    }
    // Nothing wrong with the address itself: http(s), a host, no credentials inside; plain http only
    // for loopback unless allowPlainHttp. Otherwise a sentence saying what is wrong.
    static QString AddressProblem(const QUrl& url, bool allowPlainHttp);
    static bool IsLoopback(const QUrl& url);

    // The calendars the account's address leads to: the address itself when it is one, otherwise
    // those of the principal's calendar home that hold events. The home is kept for MakeCalendar.
    std::optional<std::vector<CalDavCalendar>> FindCalendars();
    QUrl home() const { return m_home; }
    // A new calendar collection named `name` in the calendar home, at a child address `segment`.
    std::optional<CalDavCalendar> MakeCalendar(const QString& segment, const QString& name);

    // Every resource of the calendar, its path (as the server writes it, decoded) and ETag.
    std::optional<std::map<QString, QByteArray>> List(const QUrl& calendar);
    // A create (If-None-Match: *) when etag is empty, else a replace (If-Match: etag). The new ETag,
    // possibly empty when the server does not give one.
    std::optional<QByteArray> Put(const QUrl& resource, const QByteArray& ics, const QByteArray& etag);
    bool Delete(const QUrl& resource, const QByteArray& etag);

    Fault fault() const { return m_fault; }
    // The last failure in plain Chinese, for the settings, the notice line and the command line.
    QString error() const { return m_error; }

    Answer Send(const QByteArray& method, const QUrl& url, const QByteArray& headers, const QByteArray& body);

private:
    bool failed(const Answer& answer, const QString& what);
    // A PROPFIND of discovery, following a redirect to another server over https (a well-known
    // address usually leads to the provider's CalDAV host); url becomes where the answer came from.
    Answer findAt(QUrl& url, const QByteArray& depth, const QByteArray& body);
    std::optional<QUrl> principal();

    CalDavAccount m_account;
    HttpGet::Limits m_limits;
    QUrl m_home;
    Fault m_fault = Fault::None;
    QString m_error;
};

} // namespace memvela
