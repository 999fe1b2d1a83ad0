// Preferences: the settings of the section "设置" that the window, the settings dialog, the reminders
// and the command line share, each with its default. Stored as text ("1"/"0", numbers, dates) so that
// a hand-edited file reads the same way everywhere; a missing or unreadable value takes the default.
#pragma once

#include "calendar/DateValue.h"

#include <QPoint>
#include <QSettings>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>

namespace memvela {

class Preferences {
public:
    explicit Preferences(QSettings& store) : m_store(store) {}

    // The per-user store: "Memvela.ini" in the user's configuration folder (~/.config/Memvela on Linux).
    static std::unique_ptr<QSettings> OpenUserStore();
    // The store at a path, or the per-user store when the path is empty.
    static std::unique_ptr<QSettings> OpenStore(const QString& path);

    static const QString kSection; // "设置/", the prefix of every key

    QSettings& store() const { return m_store; }

    bool Remind() const { return flag(QStringLiteral("Remind"), true); }
    void SetRemind(bool on) { setFlag(QStringLiteral("Remind"), on); }
    int RemindDays() const; // 0..30, default 3
    void SetRemindDays(int days);
    bool Tray() const { return flag(QStringLiteral("Tray"), true); }
    void SetTray(bool on) { setFlag(QStringLiteral("Tray"), on); }
    bool CloseToTray() const { return flag(QStringLiteral("CloseToTray"), false); }
    void SetCloseToTray(bool on) { setFlag(QStringLiteral("CloseToTray"), on); }
    bool CheckRelease() const { return flag(QStringLiteral("CheckRelease"), true); }
    void SetCheckRelease(bool on) { setFlag(QStringLiteral("CheckRelease"), on); }
    bool ShowAge() const { return flag(QStringLiteral("ShowAge"), false); }
    void SetShowAge(bool on) { setFlag(QStringLiteral("ShowAge"), on); }
    // On by default: a lunar entry's next day alone hides that it is lunar and which lunar day it is.
    bool ShowLunarDate() const { return flag(QStringLiteral("ShowLunarDate"), true); }
    void SetShowLunarDate(bool on) { setFlag(QStringLiteral("ShowLunarDate"), on); }
    bool ShortMonth() const { return flag(QStringLiteral("ShortMonth"), false); }
    void SetShortMonth(bool on) { setFlag(QStringLiteral("ShortMonth"), on); }
    // The window was maximised when it last closed; its stored place and size are the normal ones.
    bool Maximized() const { return flag(QStringLiteral("Maximized"), false); }
    void SetMaximized(bool on) { setFlag(QStringLiteral("Maximized"), on); }
    // The folder the export and import dialogs last went to; empty when never stored.
    QString ExchangeFolder() const
    {
        return m_store.value(kSection + QStringLiteral("ExchangeFolder")).toString();
    }
    void SetExchangeFolder(const QString& folder)
    {
        m_store.setValue(kSection + QStringLiteral("ExchangeFolder"), folder);
    }
    // The time of day for the day's reminder ("08:30"); nothing (the default, or an unreadable value)
    // reminds at the start and when the day begins.
    std::optional<QTime> RemindTime() const;
    void SetRemindTime(std::optional<QTime> time);
    // The day of the last reminder shown, in the data file's form ("2026-12-13").
    std::optional<Date> LastReminded() const;
    void SetLastReminded(Date day);

    // The window's view, as its filter's list index: 0 when never stored, nothing when the stored text is
    // no number.
    std::optional<int> View() const;
    void SetView(int index);
    // The window pinned to the desktop.
    bool Pinned() const { return flag(QStringLiteral("chkDing"), false); }
    void SetPinned(bool on) { setFlag(QStringLiteral("chkDing"), on); }

    // The window's place and size in twips: nothing for a value never stored, 0 for one that is no number.
    struct WindowPlacement {
        std::optional<int> left, top, width, height;
        bool positionIsNumber = false; // left and top were both stored as numbers
    };
    WindowPlacement Placement() const;
    // Written to the disk at once: the window may be closing. Without a position the stored one stays.
    void SetPlacement(std::optional<QPoint> leftTop, int width, int height);

    // Publishing to a CalDAV calendar: on or off, the calendar's address, the login's user name (its
    // password lives in the desktop's secret store), and the last publish's outcome as the settings show it.
    bool CalDav() const { return flag(QStringLiteral("CalDav"), false); }
    void SetCalDav(bool on) { setFlag(QStringLiteral("CalDav"), on); }
    QString CalDavUrl() const { return text(QStringLiteral("CalDavUrl")); }
    void SetCalDavUrl(const QString& url) { setText(QStringLiteral("CalDavUrl"), url); }
    QString CalDavUser() const { return text(QStringLiteral("CalDavUser")); }
    void SetCalDavUser(const QString& user) { setText(QStringLiteral("CalDavUser"), user); }
    QString CalDavStatus() const { return text(QStringLiteral("CalDavStatus")); }
    void SetCalDavStatus(const QString& status) { setText(QStringLiteral("CalDavStatus"), status); }

    // A whole number stored under key, nothing when missing or no number.
    std::optional<int> Number(const QString& key) const;

private:
    bool flag(const QString& key, bool fallback) const;
    void setFlag(const QString& key, bool on);
    QString text(const QString& key) const { return m_store.value(kSection + key).toString(); }
    void setText(const QString& key, const QString& value) { m_store.setValue(kSection + key, value); }

    QSettings& m_store;
};

} // namespace memvela
