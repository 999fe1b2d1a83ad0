// frmSet: the modal settings dialog. Start at logon, reminders, the tray icon, the release check, the
// list's age words and short-month rule, and the buttons for export and import. Every box is applied
// the moment it is clicked.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QPushButton;
class QSettings;
class QSpinBox;

namespace memvela {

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

    // Why the tray box is disabled where the desktop has no tray.
    static const QString kNoTrayTip;

    QCheckBox* chkAutoStart = nullptr;
    QPushButton* cmdOk = nullptr;

    QCheckBox* chkRemind = nullptr;
    QSpinBox* spnRemindDays = nullptr;
    QCheckBox* chkTray = nullptr;
    QCheckBox* chkCloseToTray = nullptr;
    QCheckBox* chkCheckRelease = nullptr;
    QCheckBox* chkShowAge = nullptr;
    QCheckBox* chkShortMonth = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdImport = nullptr;

private:
    frmSet(std::unique_ptr<QSettings> ownStore, QSettings* store, QWidget* parent);
    void load();
    void autoStartChanged(bool checked);
    void updateEnabled();

    QString m_exePath;
    std::unique_ptr<QSettings> m_ownStore;
    std::unique_ptr<Preferences> m_prefs;
    bool m_trayAvailable = false;
};

} // namespace memvela
