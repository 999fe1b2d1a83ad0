// Reminders on a private session bus, where the test itself is the notification service: what is sent
// and when, the default action, the balloon when no service answers; the tray icon, hiding on close and
// the release check that the settings turn off.
#include "mock/MockClock.h"
#include "records/GbkText.h"
#include "reminder/DueList.h"
#include "ui/main/frmMain.h"
#include "ui/notify/DesktopNotifier.h"
#include "ui/notify/ReminderCenter.h"
#include "update/ReleaseCheck.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Lets GoogleTest print a QString in a failed expectation as quoted text, so a mismatch on a
// summary or body shows the words themselves.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Waits up to five seconds for a condition, then checks it the GoogleTest way.
#define WAIT_EQ(actual, expected)                                                                            \
    do {                                                                                                     \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, 5000);                                 \
        ASSERT_EQ(actual, expected);                                                                         \
    } while (false)
// Casts to bool first so any condition is compared against true and a failure still reports the
// value the wait ended on.
#define WAIT_TRUE(condition) WAIT_EQ(bool(condition), true)

namespace memvela {

// What a Notify call carried.
struct NotifyCall {
    // The fields are kept in the order of Notify's arguments, so a call can be recorded with a
    // single braced list.
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
};

// org.freedesktop.Notifications on a connection of its own, as a desktop's daemon would be.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Its own named connection makes the service a separate client of the session bus, so the
    // program's Notify calls really travel over the bus and come back to the slots below.
    static constexpr const char* kConnection = "fake-notification-service";

    // Starts with body-markup so the program escapes names; a test can narrow the list before the
    // next window starts, to see raw text sent instead.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"),
                             QStringLiteral("body-markup")};
    // Every Notify in arrival order; tests count it to see whether a reminder went out and read a
    // call to see what it carried.
    QList<NotifyCall> calls;

    // Connects, exports the slots at the well-known path, then claims the name; the && chain stops
    // at the first step that fails and returns false, and the caller asserts on that.
    bool start()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
        return bus.isConnected() &&
               bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // Gives up the name and the path and drops the connection, so the next test can start a fresh
    // service that claims the same name.
    ~FakeNotificationService() override
    {
        QDBusConnection bus(kConnection);
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(kConnection);
    }

    // Emits ActionInvoked from the service's own connection, as a daemon does when the user
    // clicks, carrying the notification id and the action key the program must match.
    void invoke(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        QDBusConnection(kConnection).send(signal);
    }

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // Records each call and answers with its count plus 40: the first call gets 41, the second 42.
    // The default-action test works out which id the program holds from the same formula.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        calls.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
        return uint(calls.size()) + 40;
    }
    void CloseNotification(uint) {}
};

namespace {

// Dereferences MakeDate's result unchecked, so it must only be given real calendar dates.
Date D(int y, int m, int d)
{
    return *MakeDate(y, m, d);
}

// Read against the fixed clock: on 2026-12-13 the tests expect 奶奶生日 today and five entries due
// within three days, and on 2026-12-14 小明生日 today, 结婚纪念日 tomorrow and 某节 the day after.
const QString kFixture = QStringLiteral("3,冬至,2000,12,21,1,2000-12-21,2026-12-21\r\n"
                                        "3,某节,2000,12,16,1,2000-12-16,2026-12-16\r\n"
                                        "1,小明生日,2010,12,14,1,2010-12-14,2026-12-14\r\n"
                                        "1,奶奶生日,1950,12,13,1,1950-12-13,2026-12-13\r\n"
                                        "2,结婚纪念日,2015,12,15,1,2015-12-15,2026-12-15\r\n"
                                        "10,工作,2021,12,13,1,2021-12-13,2021-12-13\r\n"
                                        "10,Memvela诞生,2013,2,26,1,2013-2-26,2013-2-26\r\n");

class NotifyTest : public ::testing::Test {
protected:
    // A fresh temporary directory for each test holds the data file, the settings file and the
    // lock file, so no test sees another's state.
    QTemporaryDir dir;
    MockClock clock{D(2026, 12, 13)};
    // Stays null unless startService runs; without it no one owns the notification name on the
    // bus.
    std::unique_ptr<FakeNotificationService> service;

    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(dir.isValid());
    }

    void startService()
    {
        service = std::make_unique<FakeNotificationService>();
        ASSERT_TRUE(service->start());
    }

    QString settingsPath() const { return dir.filePath(QStringLiteral("settings.ini")); }

    // Written through GbkText, at the same path that start passes to the window, so the window
    // reads exactly this text.
    void writeData(const QString& text)
    {
        QFile f(dir.filePath(QStringLiteral("数据.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GbkText().Encode(text));
    }

    void setSetting(const QString& key, const QString& value)
    {
        // The QSettings object is destroyed at the end of the call, which writes the value to the
        // file before any window reads it.
        QSettings s(settingsPath(), QSettings::IniFormat);
        s.setValue(QStringLiteral("设置/") + key, value);
    }
    QString setting(const QString& key)
    {
        // A fresh QSettings each time rereads the file, so it sees what the window has saved
        // since.
        return QSettings(settingsPath(), QSettings::IniFormat)
            .value(QStringLiteral("设置/") + key)
            .toString();
    }

    std::unique_ptr<frmMain> start()
    {
        frmMain::Options options;
        options.dataFilePath = dir.filePath(QStringLiteral("数据.txt"));
        options.settingsPath = settingsPath();
        options.lockFilePath = dir.filePath(QStringLiteral("Memvela.lock"));
        options.clock = &clock;
        options.releaseUrl = QStringLiteral("http://127.0.0.1:1/");
        options.quitOnClose = false;
        auto window = std::make_unique<frmMain>(options);
        // EXPECT rather than ASSERT because GoogleTest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(window->Load());
        return window;
    }

    // Shows the window and waits until its start-up reminder has been considered.
    static void showAndSettle(frmMain& window)
    {
        window.show();
        WAIT_TRUE(window.reminders()->startupChecked());
    }

    // Waits long enough for a call already on the bus to arrive.
    static void drain() { QTest::qWait(150); }

    static ReminderCenter& withTray(frmMain& window)
    {
        // Replaces the real tray check with one that always answers yes, so the icon is made even
        // on a machine with no system tray; ApplySettings then reruns so the new probe takes
        // effect.
        ReminderCenter& center = *window.reminders();
        center.setTrayProbe([] { return true; });
        center.ApplySettings();
        return center;
    }
};

// What the due list says for the window's entries on the clock's day; its words are DueListTest's.
QString dueBody(frmMain& window, const Clock& clock, int daysAhead)
{
    // Built with the same functions the program uses, so the test checks that the text is
    // delivered whole, not how it is worded.
    return ReminderBody(DueItems(window.records(), clock.Today(), daysAhead));
}

TEST_F(NotifyTest, DeliversTheDueListOnceTheWindowShows)
{
    startService();
    writeData(kFixture);
    auto window = start();
    // The notification waits for show(), not for Load().
    EXPECT_TRUE(service->calls.isEmpty()); // nothing before the window is shown
    window->show();
    WAIT_EQ(service->calls.size(), 1);

    const NotifyCall& call = service->calls.first();
    EXPECT_EQ(call.appName, QStringLiteral("Memvela"));
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.icon, ReminderCenter::IconName());
    EXPECT_FALSE(call.icon.isEmpty());
    // Titled with what is due first; a day that is today stays until the user closes it.
    EXPECT_EQ(call.summary, QStringLiteral("★今天★ 奶奶生日"));
    // Four line breaks mean five lines: the five entries due within three days of 2026-12-13.
    EXPECT_EQ(call.body.count(u'\n'), 4);
    EXPECT_EQ(call.body, dueBody(*window, clock, 3));
    // The freedesktop actions list alternates an action key with its label, so two actions,
    // default and open, both show 打开.
    EXPECT_EQ(call.actions, (QStringList{QStringLiteral("default"), QStringLiteral("打开"),
                                         QStringLiteral("open"), QStringLiteral("打开")}));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), ReminderCenter::IconName());
    EXPECT_EQ(call.timeout, 0);
    // Waited for, since the date may be saved only after the call has arrived.
    WAIT_EQ(setting(QStringLiteral("LastReminded")), QStringLiteral("2026-12-13"));
}

TEST_F(NotifyTest, OncePerDayAcrossARestartAndAgainAtTheTickOfTheNextDay)
{
    startService();
    writeData(kFixture);
    setSetting(QStringLiteral("RemindDays"), QStringLiteral("1"));
    {
        auto window = start();
        window->show();
        WAIT_EQ(service->calls.size(), 1);
        WAIT_EQ(setting(QStringLiteral("LastReminded")), QStringLiteral("2026-12-13"));
    }

    auto window = start();
    showAndSettle(*window);
    // Called directly in place of a real timer, so each tick happens exactly where the test wants
    // it.
    window->timAutoUpdate_Timer(); // a tick on the same day
    drain();
    EXPECT_EQ(service->calls.size(), 1);

    clock.Set(D(2026, 12, 14));
    window->timAutoUpdate_Timer();
    WAIT_EQ(service->calls.size(), 2);
    // With RemindDays at 1 only today and tomorrow appear: 小明生日 on 12-14 and 结婚纪念日 on 12-15, while
    // 某节 on 12-16 is two days out and stays off the list.
    EXPECT_EQ(service->calls[1].body, QStringLiteral("★今天★ 小明生日\n【明天】 结婚纪念日"));
    EXPECT_EQ(service->calls[1].summary, QStringLiteral("★今天★ 小明生日"));
    WAIT_EQ(setting(QStringLiteral("LastReminded")), QStringLiteral("2026-12-14"));
    window->timAutoUpdate_Timer();
    drain();
    EXPECT_EQ(service->calls.size(), 2);
}

// With 提醒时间 set, the day's reminder waits for it, in a window that is already running; a day with
// nothing today goes after the service's own time.
TEST_F(NotifyTest, ARemindTimeHoldsTheReminderUntilItComes)
{
    startService();
    writeData(kFixture);
    setSetting(QStringLiteral("RemindTime"), QStringLiteral("09:30"));
    setSetting(QStringLiteral("RemindDays"), QStringLiteral("5"));
    QTime now(8, 0);
    auto window = start();
    // The lambda captures now by reference, so each later assignment to now moves the window's
    // clock time without touching the date.
    window->reminders()->setTimeSource([&] { return now; });
    showAndSettle(*window);
    window->timAutoUpdate_Timer();
    drain();
    EXPECT_TRUE(service->calls.isEmpty());

    now = QTime(9, 29);
    window->timAutoUpdate_Timer();
    drain();
    EXPECT_TRUE(service->calls.isEmpty());
    // Sent at exactly 09:30, one minute after 09:29 sent nothing, so the remind time itself counts
    // as reached.
    now = QTime(9, 30);
    window->timAutoUpdate_Timer();
    WAIT_EQ(service->calls.size(), 1);
    EXPECT_EQ(service->calls[0].summary, QStringLiteral("★今天★ 奶奶生日"));
    window->timAutoUpdate_Timer();
    drain();
    EXPECT_EQ(service->calls.size(), 1); // once a day still

    // The next day at midnight: not yet; then at its time, with nothing due today.
    clock.Set(D(2026, 12, 17));
    now = QTime(0, 0);
    window->timAutoUpdate_Timer();
    drain();
    EXPECT_EQ(service->calls.size(), 1);
    now = QTime(10, 0);
    window->timAutoUpdate_Timer();
    WAIT_EQ(service->calls.size(), 2);
    // 冬至 falls on 12-21 and the clock reads 12-17, so it is four days ahead and within the five
    // set by RemindDays.
    EXPECT_EQ(service->calls[1].summary, QStringLiteral("4天后 冬至"));
    // The earlier day, with something due today, sent timeout 0; this one, with nothing today,
    // sends -1.
    EXPECT_EQ(service->calls[1].timeout, -1);
}

TEST_F(NotifyTest, NothingOnAnEmptyDayOrWithRemindersOff)
{
    startService();
    writeData(QStringLiteral(
        "3,元旦,2000,1,1,1,2000-1-1,2027-1-1\r\n10,Memvela诞生,2013,2,26,1,2013-2-26,2013-2-26\r\n"));
    {
        auto window = start();
        showAndSettle(*window);
        drain();
    }
    // Neither entry is due near 2026-12-13 under these settings, so nothing is sent and the day is
    // not marked as reminded.
    EXPECT_TRUE(service->calls.isEmpty());
    EXPECT_EQ(setting(QStringLiteral("LastReminded")), QString());

    writeData(kFixture);
    // With Remind at 0 even a new day's tick sends nothing, though kFixture has entries due.
    setSetting(QStringLiteral("Remind"), QStringLiteral("0"));
    auto window = start();
    showAndSettle(*window);
    clock.Set(D(2026, 12, 14));
    window->timAutoUpdate_Timer();
    drain();
    EXPECT_TRUE(service->calls.isEmpty());
}

TEST_F(NotifyTest, TheDefaultActionShowsAndRaisesTheWindow)
{
    startService();
    writeData(kFixture);
    auto window = start();
    window->show();
    WAIT_EQ(service->calls.size(), 1);
    // The same formula Notify answered with: one call gives 41, so id + 1 is 42, a notification
    // this program never sent.
    const uint id = uint(service->calls.size()) + 40;
    window->hide();

    QSignalSpy activated(&window->reminders()->notifier(), &DesktopNotifier::activated);
    service->invoke(id + 1, QStringLiteral("default")); // another program's notification
    // The right id with an action key the program does not know must also be ignored.
    service->invoke(id, QStringLiteral("other"));
    drain();
    EXPECT_EQ(activated.count(), 0);
    EXPECT_FALSE(window->isVisible());

    service->invoke(id, QStringLiteral("default"));
    WAIT_EQ(activated.count(), 1);
    EXPECT_TRUE(window->isVisible());
    // Waited for, because focus reaches the window through the window system only after the call
    // has returned.
    WAIT_EQ(QGuiApplication::focusWindow(), window->windowHandle());

    // Visible behind another window: raised above it and activated.
    QWidget other;
    other.show();
    other.activateWindow();
    WAIT_TRUE(other.isActiveWindow());
    service->invoke(id, QStringLiteral("default"));
    WAIT_TRUE(window->isActiveWindow());

    // 打开 does what a click on the notification does.
    window->hide();
    service->invoke(id, QStringLiteral("open"));
    // Three activations in all: the two default clicks above and this open.
    WAIT_EQ(activated.count(), 3);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(NotifyTest, NamesAreEscapedOnlyForAServiceThatReadsMarkup)
{
    startService();
    writeData(QStringLiteral("1,<b>A&B</b>,1950,12,13,1,1950-12-13,2026-12-13\r\n"));
    {
        auto window = start();
        window->show();
        WAIT_EQ(service->calls.size(), 1);
        // Waits until the first window has marked the day, so its work is done before it is
        // destroyed.
        WAIT_TRUE(!setting(QStringLiteral("LastReminded")).isEmpty());
    }
    EXPECT_EQ(service->calls[0].body, QStringLiteral("★今天★ &lt;b&gt;A&amp;B&lt;/b&gt;"));

    // Rewinds the mark to the day before, so the next start reminds again on the same clock day.
    setSetting(QStringLiteral("LastReminded"), QStringLiteral("2026-12-12"));
    // Without body-markup the program must send the name as it stands, since the daemon would show
    // any escapes literally.
    service->capabilities = QStringList{QStringLiteral("body")};
    auto window = start();
    window->show();
    WAIT_EQ(service->calls.size(), 2);
    EXPECT_EQ(service->calls[1].body, QStringLiteral("★今天★ <b>A&B</b>"));
}

TEST_F(NotifyTest, WithoutAServiceTheTrayBalloonOrNothing)
{
    writeData(kFixture);
    {
        // No tray either: nothing is shown, nothing reported, and a later start tries again.
        auto window = start();
        // Each emission carries the text and then the route taken, which is how index 0 and index
        // 1 are read below.
        QSignalSpy reminded(window->reminders(), &ReminderCenter::reminded);
        window->show();
        WAIT_EQ(reminded.count(), 1);
        EXPECT_EQ(reminded[0][1].value<DesktopNotifier::Route>(), DesktopNotifier::Route::None);
        // No dialog is put up in place of the notification.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(setting(QStringLiteral("LastReminded")), QString());
    }

    auto window = start();
    withTray(*window);
    QSignalSpy reminded(window->reminders(), &ReminderCenter::reminded);
    window->show();
    WAIT_EQ(reminded.count(), 1);
    EXPECT_EQ(reminded[0][1].value<DesktopNotifier::Route>(), DesktopNotifier::Route::Balloon);
    EXPECT_TRUE(reminded[0][0].toString().startsWith(QStringLiteral("★今天★ 奶奶生日\n")));
    // A balloon counts as delivered, so the day is marked, unlike the run above with neither a
    // service nor a tray.
    EXPECT_EQ(setting(QStringLiteral("LastReminded")), QStringLiteral("2026-12-13"));

    // The service appears later: the next day's reminder goes to it.
    startService();
    clock.Set(D(2026, 12, 14));
    window->timAutoUpdate_Timer();
    // The service only now appeared; its first call is the next day's reminder.
    WAIT_EQ(service->calls.size(), 1);
}

TEST_F(NotifyTest, TrayIconTooltipMenuAndLeftClick)
{
    writeData(kFixture);
    auto window = start();
    // Before withTray the real check decides, so an icon exists only where a system tray is really
    // there.
    EXPECT_EQ(window->reminders()->trayIcon() == nullptr, !QSystemTrayIcon::isSystemTrayAvailable());
    ReminderCenter& center = withTray(*window);
    QSystemTrayIcon* tray = center.trayIcon();
    ASSERT_NE(tray, nullptr);
    // Five are due: the tooltip names three and counts them all, in the due list's words.
    EXPECT_EQ(tray->toolTip(), TrayTooltip(DueItems(window->records(), clock.Today(), 3)));
    // 5项 is the count of all five due entries, though the tooltip names only three.
    EXPECT_TRUE(tray->toolTip().endsWith(QStringLiteral("5项")));
    QStringList texts;
    for (QAction* action : center.trayMenu()->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("显示主窗口"), QStringLiteral("添加…"),
                                  QStringLiteral("设置…"), QStringLiteral("退出")}));

    // The tooltip follows the day.
    clock.Set(D(2026, 12, 14));
    window->timAutoUpdate_Timer();
    // On 12-14 exactly three are due within three days and the expected tooltip carries no count.
    EXPECT_EQ(tray->toolTip(),
              QStringLiteral("Memvela\n★今天★ 小明生日\n【明天】 结婚纪念日\n〖后天〗 某节"));

    // Left click: shown and raised when hidden, hidden when it is the active window.
    emit tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());
    WAIT_TRUE(window->isActiveWindow());
    // The same click now hides the window, because the previous one made it active.
    emit tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window->isVisible());
    emit tray->activated(QSystemTrayIcon::Context); // the menu's own click changes nothing
    EXPECT_FALSE(window->isVisible());
    // The first menu entry is 显示主窗口, going by the texts checked above.
    center.trayMenu()->actions().first()->trigger();
    EXPECT_TRUE(window->isVisible());

    // Turned off while the window is hidden: the icon goes and the window comes back.
    window->hide();
    setSetting(QStringLiteral("Tray"), QStringLiteral("0"));
    QSettings(settingsPath(), QSettings::IniFormat).sync();
    // ApplySettings rereads the file, so the new Tray value has to be on disk first.
    window->reminders()->ApplySettings();
    EXPECT_EQ(center.trayIcon(), nullptr);
    // With the icon gone a hidden window would have no way back, so it is shown again.
    EXPECT_TRUE(window->isVisible());
}

TEST_F(NotifyTest, TheTrayTakesTheProgramIconThatComesAfterIt)
{
    // The program sets its icon only once the window has painted, after the tray was made.
    writeData(kFixture);
    auto window = start();
    QSystemTrayIcon* tray = withTray(*window).trayIcon();
    ASSERT_NE(tray, nullptr);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(red));
    // Equal cache keys show the tray uses the very icon set after it was made, not a copy taken
    // when it was created.
    EXPECT_EQ(tray->icon().cacheKey(), QApplication::windowIcon().cacheKey());
    // Put back, so tests that follow do not inherit the red icon.
    QApplication::setWindowIcon(QIcon());
}

TEST_F(NotifyTest, TrayLookedForAgainWhileItIsMissing)
{
    writeData(kFixture);
    int probes = 0;
    bool trayUp = false;
    // Counts every look and answers whatever trayUp holds at that moment, so the test decides when
    // the tray appears.
    const auto probe = [&] {
        ++probes;
        return trayUp;
    };
    {
        auto window = start();
        ReminderCenter& center = *window->reminders();
        center.setTrayProbe(probe);
        // A short interval lets the repeated looks happen inside the test's waits.
        center.setTrayRetryInterval(10);
        center.ApplySettings();
        EXPECT_EQ(center.trayIcon(), nullptr);
        // Three looks or more show that looking is repeated while the tray is absent.
        WAIT_TRUE(probes >= 3);
        trayUp = true;
        WAIT_TRUE(center.trayIcon() != nullptr);
        const int found = probes;
        QTest::qWait(50);
        EXPECT_EQ(probes, found); // found: no more looking
    }

    // Never there: the looking stops after a while.
    trayUp = false;
    auto window = start();
    ReminderCenter& center = *window->reminders();
    center.setTrayProbe(probe);
    center.setTrayRetryInterval(1);
    // Reset after the probe is in place and just before ApplySettings, so only the looks that it
    // starts are counted.
    probes = 0;
    center.ApplySettings();
    // Exactly kTrayRetries + 1 looks, and the wait that follows shows the count stays there.
    WAIT_EQ(probes, ReminderCenter::kTrayRetries + 1);
    QTest::qWait(50);
    EXPECT_EQ(probes, ReminderCenter::kTrayRetries + 1);
}

TEST_F(NotifyTest, CloseToTrayHidesAndQuitCloses)
{
    writeData(kFixture);
    setSetting(QStringLiteral("CloseToTray"), QStringLiteral("1"));
    {
        // No icon to come back through: closing closes.
        auto window = start();
        window->show();
        // Without a tray icon, CloseToTray still lets the window close.
        EXPECT_TRUE(window->close());
    }

    auto window = start();
    ReminderCenter& center = withTray(*window);
    window->show();
    // Moved, so the saved position can be told apart from where the window started.
    window->move(window->pos() + QPoint(15, 30));
    // close() returns false: the close was refused and the window only hidden.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(setting(QStringLiteral("Left")).toInt(), window->x() * 15);

    center.trayMenu()->actions().first()->trigger();
    EXPECT_TRUE(window->isVisible());
    // The last menu entry, 退出, closes for real even with CloseToTray on; afterwards HideOnClose
    // answers false.
    center.trayMenu()->actions().last()->trigger(); // 退出
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(center.HideOnClose());
}

TEST_F(NotifyTest, ReleaseCheckOnlyWhenTurnedOn)
{
    writeData(kFixture);
    {
        auto window = start();
        showAndSettle(*window);
        // With the settings left as they are the check begins.
        WAIT_TRUE(window->releaseCheck()->begun());
        EXPECT_TRUE(window->releaseCheck()->started());
    }
    setSetting(QStringLiteral("CheckRelease"), QStringLiteral("0"));
    auto window = start();
    showAndSettle(*window);
    // A pause long enough for a check to begin if it were going to.
    QTest::qWait(200);
    EXPECT_FALSE(window->releaseCheck()->begun());
    EXPECT_EQ(window->lblTip->text(), QStringLiteral("Powered by Tovrin"));
    // The footer still opens the release page.
    QString opened;
    // Replaces the opener, so the click records its target and no browser is launched.
    window->releaseCheck()->setOpener([&](const QString& target) {
        opened = target;
        return true;
    });
    QTest::mouseClick(window->lblTip, Qt::LeftButton);
    EXPECT_FALSE(opened.isEmpty());
}

} // namespace
} // namespace memvela

#include "NotifyTest.moc"
