// frmMain: the program's one window. Start-up (single instance, seed file, list, records, view, pin
// state, placement, minute timer, release check), the layout, pinning, the placement kept on close,
// and the list of entries with its filter, delete command and day-change refresh.
#pragma once

#include "records/Records.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScreen;
class QSettings;
class QTimer;

namespace memvela {

class CalDavPublishing;
struct CalDavOutcome;
class DataFileFollower;
class EntryRows;
class ReleaseCheck;
class ReminderCenter;
class SingleInstance;
class SysListView32;

class frmMain : public QWidget {
    Q_OBJECT
public:
    // Where the window keeps things; empty fields take the program's defaults (the data file's usual
    // place, the per-user settings store, a lock per user and data file, the system clock, the release
    // page).
    struct Options {
        QString dataFilePath;
        QString settingsPath;
        QString lockFilePath;
        const Clock* clock = nullptr;
        QString releaseUrl;
        bool quitOnClose = true;
    };

    frmMain();
    explicit frmMain(Options options, QWidget* parent = nullptr);
    ~frmMain() override;

    // The start-up sequence. False when another instance runs: the caller ends the program.
    bool Load();

    void ShowList();
    // Before the entries change under the window, the selected and current rows' entries and the list's
    // place are noted; ShowListKeepingSelection then shows the new rows with the same entries selected.
    void NoteSelection();
    void ShowListKeepingSelection();
    // A line above the footer that goes away by itself, instead of a box that stops the user.
    void ShowNotice(const QString& text);
    // After a delete: the notice offers 撤销 for as long as it shows, and Ctrl+Z does the same.
    bool CanUndoDelete() const;
    void UndoDelete();

    // Shows the window, restored, raised and active, as a later start of the program asks. A pinned
    // window comes up above the others too, and goes back under them when the program loses the focus.
    void BringToFront();

    // Handlers, public so that tests can drive them as the events would.
    void cmbType_Click();
    void cmdDel_Click();
    void chkDing_Click();
    void timAutoUpdate_Timer();
    void lv_DBClick(int ItemIndex);
    // Takes the settings the dialog may have changed: the short-month rule and the age suffix.
    void ApplySettings();

    Records& records() { return *m_records; }
    SysListView32& lv() { return *m_lv; }
    // The rows the list draws; set what they show (the age, for one) before ShowList.
    EntryRows& listRows() { return *m_rows; }
    ReleaseCheck* releaseCheck() const { return m_releaseCheck; }
    ReminderCenter* reminders() const { return m_reminders; }
    DataFileFollower* follower() const { return m_follower; }
    // Null until a publish is first wanted after the first paint.
    CalDavPublishing* publisher() const { return m_publisher.get(); }
    int ShowType() const { return m_showType; }
    QComboBox* cmbType = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDel = nullptr;
    QPushButton* chkDing = nullptr;
    QPushButton* cmdSet = nullptr;
    QWidget* pLV = nullptr;
    QLabel* lblTip = nullptr;
    QLabel* lblNotice = nullptr;
    QTimer* timAutoUpdate = nullptr;

    static QString DefaultDataFilePath();
    // The pin button's tooltips, pinned and not.
    static const QString kPinnedTip;
    static const QString kUnpinnedTip;
    // The width of the day column: "99999天" in the list's font, plus 20 pixels.
    int DayColumnWidth() const;

    // The age column's width: the widest age of the view in the list's font, plus 12 pixels (every
    // pixel comes from the entry column); 0 when the view has no age to show.
    int AgeColumnWidth() const;

    // The smallest size the window takes, stored placement or not: the command row, the list's header
    // with a few rows, and the footer stay usable.
    static QSize MinimumSize();

signals:
    // A calendar publish has ended; the settings' status line holds its outcome.
    void publishFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    void placeNotice();
    void SetPinned(bool pinned);
    void LiftFromBottom(bool lift);
    void RestorePlacement();
    // Shrinks a window larger than the available area of its screen and moves one that sticks out
    // past its right or bottom edge back in.
    void FitToScreen(const QScreen* screen);
    void StorePlacement();
    void AfterFirstPaint();
    void StartReleaseCheck();
    // The file watch and the first look for conflict copies: after the first paint, once.
    void StartFollowing();
    void OpenSelectedRow();
    void cmdAdd_Click();
    void cmdSet_Click();
    // Redraws after the editor filed record: the view switches to one that shows it, where it is
    // selected and scrolled into view.
    void ShowFiled(const clsInfoDate* record);
    void ShowPinState();
    // Publishing to the calendar as the settings have it now: on or off, address, user. The publish
    // starts after the first paint (StartPublishing).
    void StartPublishing();
    void ApplyCalDav();
    void calDavPublished(const CalDavOutcome& outcome);
    void ShowUndoNotice(const QString& text, std::vector<std::shared_ptr<clsInfoDate>> entries);

    Options m_options;
    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<QSettings> m_settings;
    SingleInstance* m_instance = nullptr;
    bool m_liftedFromBottom = false;
    std::unique_ptr<Records> m_records;
    SysListView32* m_lv = nullptr;
    std::unique_ptr<EntryRows> m_rows;
    ReleaseCheck* m_releaseCheck = nullptr;
    ReminderCenter* m_reminders = nullptr;
    DataFileFollower* m_follower = nullptr;
    std::unique_ptr<CalDavPublishing> m_publisher;
    QTimer* m_noticeTimer = nullptr;
    struct NotedSelection {
        QStringList chosen; // entry keys
        QString current;
        int scrolled = 0;
    } m_noted;
    std::vector<std::shared_ptr<clsInfoDate>> m_undoEntries; // copies of the entries last deleted
    bool m_painted = false;
    bool m_following = false;
    bool m_publishing = false;
    bool isInit = false;
    int m_showType = 0;
    int m_ageWidth = 0;
};

} // namespace memvela
