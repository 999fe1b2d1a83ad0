// DesktopNotifier: the freedesktop notification call, its answer, the default action and the balloon.
#include "ui/notify/DesktopNotifier.h"

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif
#include <QStringList>
#include <QVariantMap>

namespace memvela {

namespace {

#ifndef Q_OS_WIN
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString& kInterface = kService;
#endif

// A service that reads markup would take "<" or "&" in a name for the start of a tag or an entity.
QString EscapeMarkup(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

} // namespace

const QString DesktopNotifier::kAppName = QStringLiteral("Memvela");

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

void DesktopNotifier::Notify(const QString& summary, const QString& body, bool keep, Done done)
{
#ifdef Q_OS_WIN
    Q_UNUSED(keep);
    fallBack(summary, body, done);
#else
    // The bus is reached only now: connecting to it is no work for the start-up.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallBack(summary, body, done);
        return;
    }
    if (!m_listening) {
        m_listening = true;
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onClosed(uint, uint)));
    }
    // Whether the body may hold markup decides how a name with "<" or "&" is sent; the answer also
    // tells whether a service is there at all.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body, keep, done](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                if (reply.isError()) {
                    fallBack(summary, body, done);
                    return;
                }
                sendToService(summary, body, reply.value().contains(QStringLiteral("body-markup")), keep,
                              done);
            });
#endif
}

void DesktopNotifier::sendToService(const QString& summary, const QString& body, bool markup, bool keep,
                                    const Done& done)
{
#ifdef Q_OS_WIN
    Q_UNUSED(markup);
    Q_UNUSED(keep);
    fallBack(summary, body, done);
#else
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    if (!m_desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    // The default action is a click on the notification itself; 打开 is the button that says so. A
    // timeout of 0 asks the service to keep the notification until it is closed.
    call << kAppName << uint(0) << m_iconName << summary << (markup ? EscapeMarkup(body) : body)
         << QStringList{QStringLiteral("default"), QStringLiteral("打开"), QStringLiteral("open"),
                        QStringLiteral("打开")}
         << hints << int(keep ? 0 : -1);
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body, done](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    fallBack(summary, body, done);
                    return;
                }
                m_ids.insert(reply.value());
                if (done)
                    done(Route::Service);
            });
#endif
}

void DesktopNotifier::fallBack(const QString& summary, const QString& body, const Done& done)
{
    const bool shown = m_balloon && m_balloon(summary, body);
    if (done)
        done(shown ? Route::Balloon : Route::None);
}

void DesktopNotifier::onActionInvoked(uint id, const QString& actionKey)
{
    if (m_ids.contains(id) && (actionKey == QLatin1String("default") || actionKey == QLatin1String("open")))
        emit activated();
}

void DesktopNotifier::onClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    m_ids.remove(id);
}

} // namespace memvela
