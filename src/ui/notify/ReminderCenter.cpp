// ReminderCenter: when to remind, the tray icon and its menu, and hiding on close.
#include "ui/notify/ReminderCenter.h"

#include "records/Records.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace memvela {

ReminderCenter::ReminderCenter(QWidget& window, const Records& records, QSettings& store, Commands commands,
                               QObject* parent)
    : QObject(parent), m_window(window), m_records(records), m_prefs(store), m_schedule(records, m_prefs),
      m_commands(std::move(commands)), m_trayProbe([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
    m_notifier = new DesktopNotifier(this);
    m_notifier->setIconName(IconName());
    m_notifier->setDesktopEntry(IconName());
    m_notifier->setBalloon(
        [this](const QString& title, const QString& body) { return showBalloon(title, body); });
    connect(m_notifier, &DesktopNotifier::activated, this, &ReminderCenter::ShowWindow);
    m_trayRetry = new QTimer(this);
    m_trayRetry->setInterval(kTrayRetryMs);
    connect(m_trayRetry, &QTimer::timeout, this, [this] {
        --m_trayRetriesLeft;
        ApplySettings();
    });
    m_window.installEventFilter(this);
    ApplySettings();
}

ReminderCenter::~ReminderCenter()
{
    m_window.removeEventFilter(this);
    delete m_tray;
}

QString ReminderCenter::IconName()
{
    QString name = QGuiApplication::desktopFileName();
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return name.isEmpty() ? QStringLiteral("memvela") : name;
}

bool ReminderCenter::eventFilter(QObject* watched, QEvent* event)
{
    // The program sets its icon once the window has painted; a tray made before shows it from then on.
    if (watched == &m_window && event->type() == QEvent::ApplicationWindowIconChange && m_tray &&
        !QApplication::windowIcon().isNull())
        m_tray->setIcon(QApplication::windowIcon());
    if (watched != &m_window || m_startupScheduled)
        return QObject::eventFilter(watched, event);
    // Once the window has been painted; a window that gets no paint (covered whole at logon) waits a
    // little instead. Either way the reminder never holds the window back.
    if (event->type() == QEvent::Paint) {
        m_startupScheduled = true;
        QTimer::singleShot(0, this, &ReminderCenter::startupReminder);
    } else if (event->type() == QEvent::Show && !m_startupFallback) {
        m_startupFallback = true;
        QTimer::singleShot(kUnpaintedWaitMs, this, [this] {
            if (!m_startupScheduled) {
                m_startupScheduled = true;
                startupReminder();
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

void ReminderCenter::startupReminder()
{
    RemindIfDue();
    m_startupChecked = true;
}

void ReminderCenter::RemindIfDue()
{
    const Date today = m_records.clock().Today();
    if (m_sending == today)
        return;
    // Before 提醒时间 the reminder waits for a later tick of the window's minute timer; once the time
    // has come, the day is looked at once, as at a start or at midnight.
    if (m_considered == today || !m_schedule.Pending(today) || !m_schedule.TimeReached(m_now()))
        return;
    m_considered = today;
    const std::vector<DueItem> due = m_schedule.Due(today);
    if (due.empty())
        return;
    const QString body = ReminderBody(due);
    m_sending = today;
    // A day that is today stays on the screen until the user has seen it.
    const bool keep = due.front().days == 0;
    m_notifier->Notify(ReminderTitle(due), body, keep, [this, today, body](DesktopNotifier::Route route) {
        // Nothing shown: a later start may still tell the user.
        if (route != DesktopNotifier::Route::None)
            m_schedule.MarkShown(today);
        if (m_sending == today)
            m_sending.reset();
        emit reminded(body, route);
    });
}

void ReminderCenter::setTrayRetryInterval(int ms)
{
    m_trayRetry->setInterval(ms);
}

QSystemTrayIcon* ReminderCenter::trayIcon() const
{
    return m_tray.data();
}

void ReminderCenter::ApplySettings()
{
    const bool wanted = m_prefs.Tray() && m_trayProbe();
    if (m_prefs.Tray() && !wanted && m_trayRetriesLeft > 0) {
        if (!m_trayRetry->isActive())
            m_trayRetry->start();
    } else {
        m_trayRetry->stop();
    }
    if (wanted && !m_tray) {
        if (!m_menu) {
            m_menu = std::make_unique<QMenu>();
            m_menu->addAction(QStringLiteral("显示主窗口"), this, &ReminderCenter::ShowWindow);
            m_menu->addAction(QStringLiteral("添加…"), this, [this] { runCommand(m_commands.add); });
            m_menu->addAction(QStringLiteral("设置…"), this, [this] { runCommand(m_commands.settings); });
            m_menu->addSeparator();
            m_menu->addAction(QStringLiteral("退出"), this, &ReminderCenter::Quit);
        }
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull())
            icon = QIcon::fromTheme(IconName());
        if (icon.isNull())
            icon = m_window.style()->standardIcon(QStyle::SP_MessageBoxInformation);
        m_tray = new QSystemTrayIcon(icon);
        m_tray->setContextMenu(m_menu.get());
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                ToggleWindow();
        });
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, &ReminderCenter::ShowWindow);
        m_tray->show();
        // With the window hidden in the tray, a dialog opened from the menu is the last window when it
        // closes; the program ends only through the main window.
        QApplication::setQuitOnLastWindowClosed(false);
    } else if (!wanted && m_tray) {
        delete m_tray;
        // Without the icon a hidden window could not be reached again.
        if (!m_window.isVisible())
            ShowWindow();
    }
    UpdateTooltip();
}

void ReminderCenter::UpdateTooltip()
{
    if (m_tray)
        m_tray->setToolTip(TrayTooltip(m_schedule.Due(m_records.clock().Today())));
}

bool ReminderCenter::HideOnClose() const
{
    return !m_quitting && m_tray && m_prefs.CloseToTray();
}

void ReminderCenter::ShowWindow()
{
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void ReminderCenter::ToggleWindow()
{
    if (m_window.isVisible() && m_window.isActiveWindow())
        m_window.hide();
    else
        ShowWindow();
}

void ReminderCenter::Quit()
{
    m_quitting = true;
    m_window.close();
}

void ReminderCenter::runCommand(const std::function<void()>& command)
{
    // One dialog at a time: a second modal loop over the first would leave it behind the other.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->show();
        modal->raise();
        modal->activateWindow();
        return;
    }
    if (command)
        command();
}

bool ReminderCenter::showBalloon(const QString& title, const QString& body)
{
    if (!m_tray || !m_trayProbe())
        return false;
    m_tray->showMessage(title, body, m_tray->icon());
    return true;
}

} // namespace memvela
