// ReminderCenter: the main window's reminders and tray icon. It shows today's reminder once the window
// has first been painted and again when a new day begins, at most once a day; keeps the tray icon with
// its tooltip of what is due and its menu; and tells the window whether closing should only hide it.
#pragma once

#include "calendar/DateValue.h"
#include "prefs/Preferences.h"
#include "reminder/ReminderSchedule.h"
#include "ui/notify/DesktopNotifier.h"

#include <QObject>
#include <QPointer>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSettings;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace memvela {

class Records;

class ReminderCenter : public QObject {
    Q_OBJECT
public:
    // What the tray menu's 添加… and 设置… run: the window's own commands.
    struct Commands {
        std::function<void()> add;
        std::function<void()> settings;
    };

    // Watches `window` for its first paint. The window, the records and the store outlive this object.
    ReminderCenter(QWidget& window, const Records& records, QSettings& store, Commands commands,
                   QObject* parent = nullptr);
    ~ReminderCenter() override;

    // The icon name handed to the notification service and the desktop entry named in its hint: the
    // program's desktop-file name where it has one.
    static QString IconName();

    // Today's reminder, unless reminders are off, it was shown today already or nothing is due.
    void RemindIfDue();
    // Shows or removes the tray icon as "Tray" now says, and refreshes its tooltip.
    void ApplySettings();
    // "Memvela" and the first due lines, after any change of the records.
    void UpdateTooltip();

    // Closing the window only hides it: "CloseToTray" is on, an icon is there to come back through, and
    // 退出 was not chosen.
    bool HideOnClose() const;
    void ShowWindow();
    // The tray icon's left click: hides the window when it is the active one, shows and raises it otherwise.
    void ToggleWindow();
    // 退出: closes the window for good, which ends the program.
    void Quit();

    DesktopNotifier& notifier() { return *m_notifier; }
    QSystemTrayIcon* trayIcon() const;
    QMenu* trayMenu() const { return m_menu.get(); }
    // Whether the desktop has a tray; the system's answer unless replaced.
    void setTrayProbe(std::function<bool()> probe) { m_trayProbe = std::move(probe); }
    // Started at logon, the program may come up before the desktop's tray does: while the icon is wanted
    // and missing, the tray is looked for again this often, kTrayRetries times at most.
    void setTrayRetryInterval(int ms);
    static constexpr int kTrayRetryMs = 15000;
    static constexpr int kTrayRetries = 20;
    // How long a shown window that gets no paint waits for its start-up reminder.
    static constexpr int kUnpaintedWaitMs = 3000;
    // The time of day that 提醒时间 is compared with; the system's unless replaced.
    void setTimeSource(std::function<QTime()> now) { m_now = std::move(now); }
    // The start-up reminder has been considered (shown, sent, or found not needed).
    bool startupChecked() const { return m_startupChecked; }

signals:
    // A reminder went out, or could go nowhere (Route::None).
    void reminded(const QString& body, memvela::DesktopNotifier::Route route);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startupReminder();
    void runCommand(const std::function<void()>& command);
    bool showBalloon(const QString& title, const QString& body);

    QWidget& m_window;
    const Records& m_records;
    Preferences m_prefs;
    ReminderSchedule m_schedule;
    Commands m_commands;
    DesktopNotifier* m_notifier = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QSystemTrayIcon> m_tray;
    std::function<bool()> m_trayProbe;
    std::function<QTime()> m_now = [] { return QTime::currentTime(); };
    QTimer* m_trayRetry = nullptr;
    int m_trayRetriesLeft = kTrayRetries;
    std::optional<Date> m_sending; // the day whose reminder is on its way
    std::optional<Date> m_considered; // the day whose due list was last looked at
    bool m_startupScheduled = false;
    bool m_startupFallback = false;
    bool m_startupChecked = false;
    bool m_quitting = false;
};

} // namespace memvela
