// DesktopNotifier: one notification through the desktop's notification service
// (org.freedesktop.Notifications over the session bus), sent without waiting, with a default action
// that reports back; where no service answers, a balloon from the tray icon. On Windows the balloon
// is the way (the system turns it into a toast).
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace memvela {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    enum class Route { Service, Balloon, None };
    // Shows a balloon; false when there is nothing to show it from.
    using Balloon = std::function<bool(const QString& title, const QString& body)>;
    using Done = std::function<void(Route)>;

    static const QString kAppName; // "Memvela"

    explicit DesktopNotifier(QObject* parent = nullptr);

    void setBalloon(Balloon balloon) { m_balloon = std::move(balloon); }
    void setIconName(const QString& name) { m_iconName = name; }
    void setDesktopEntry(const QString& entry) { m_desktopEntry = entry; }

    // Sends the notification; `done` learns which way it went once that is known (at once when there is
    // no session bus, after the service's answer otherwise). Never reports an error to the user. A kept
    // notification stays until the user closes it, where the service allows; others go after the
    // service's own time. Either offers 打开, which raises activated().
    void Notify(const QString& summary, const QString& body, Done done = {})
    {
        Notify(summary, body, false, std::move(done));
    }
    void Notify(const QString& summary, const QString& body, bool keep, Done done);

    // How long a silent service is waited for before the balloon takes over.
    static constexpr int kCallTimeoutMs = 10000;

signals:
    // The user invoked the default action or 打开 on one of our notifications.
    void activated();

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onClosed(uint id, uint reason);

private:
    void sendToService(const QString& summary, const QString& body, bool markup, bool keep, const Done& done);
    void fallBack(const QString& summary, const QString& body, const Done& done);

    Balloon m_balloon;
    QString m_iconName;
    QString m_desktopEntry;
    QSet<uint> m_ids; // notifications of ours the service still shows
    bool m_listening = false;
};

} // namespace memvela
