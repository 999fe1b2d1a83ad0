// frmSet: the modal settings dialog. Start at logon and the release check, reminders and the tray, the
// list's age column and short-month rule, export, import, where the data file lives, and publishing to a
// CalDAV calendar. Every box is
// applied the moment it is clicked, so the dialog has one 关闭 button and no cancel.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSettings;
class QSpinBox;
class QTimeEdit;

namespace memvela {

class CalDavGroup;
class Preferences;

class frmSet : public QDialog {
    Q_OBJECT
public:
    // Over the per-user settings store.
    explicit frmSet(QWidget* parent = nullptr);
    // Over the store the caller keeps (the main window's), which must outlive the dialog.
    explicit frmSet(QSettings& store, QWidget* parent = nullptr);
    ~frmSet() override;

    // The program path this dialog compares with and stores, built when it loaded.
    const QString& ExePath() const { return m_exePath; }

    // The data file the 数据 group shows; the usual place until the caller names the one in use.
    void SetDataFilePath(const QString& path);
    QString DataFilePath() const;

    // Why the tray box is disabled where the desktop has no tray.
    static const QString kNoTrayTip;
    // The short-month box's caption, on one line where the screen is wide enough.
    static const QString kShortMonthText;

    QGroupBox* grpStart = nullptr;
    QGroupBox* grpRemind = nullptr;
    QGroupBox* grpList = nullptr;
    QGroupBox* grpData = nullptr;
    CalDavGroup* grpCalDav = nullptr;

    QCheckBox* chkAutoStart = nullptr;
    QCheckBox* chkCheckRelease = nullptr;
    QCheckBox* chkRemind = nullptr;
    QSpinBox* spnRemindDays = nullptr;
    // 提醒时间: the day's reminder waits for this time; unchecked, it comes at the start and at midnight.
    QCheckBox* chkRemindTime = nullptr;
    QTimeEdit* tmRemindTime = nullptr;
    QCheckBox* chkTray = nullptr;
    QCheckBox* chkCloseToTray = nullptr;
    QCheckBox* chkShowAge = nullptr;
    QCheckBox* chkShortMonth = nullptr;
    QCheckBox* chkShowLunar = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdImport = nullptr;
    QLineEdit* txtDataFile = nullptr;
    QPushButton* cmdOpenFolder = nullptr;
    QPushButton* cmdClose = nullptr;
    // The groups, inside an area that scrolls only where the screen is too small for them all.
    QScrollArea* scrGroups = nullptr;

    void setVisible(bool visible) override;
    // Takes the size the groups ask for, as much of it as the screen's available area leaves room for.
    void FitToScreen();

signals:
    // The data file's folder could not be opened (no file manager, say).
    void OpenFolderFailed(const QString& folder);

private:
    frmSet(std::unique_ptr<QSettings> ownStore, QSettings* store, QWidget* parent);
    void build();
    void load();
    void autoStartChanged(bool checked);
    void updateEnabled();
    void openDataFolder();

    QString m_exePath;
    std::unique_ptr<QSettings> m_ownStore;
    std::unique_ptr<Preferences> m_prefs;
    bool m_trayAvailable = false;
};

} // namespace memvela
