// CalDavGroup: the settings group 同步到日历: the calendar's address, the login, 测试连接, the on/off box
// and a status line with the last publish or the last error. Like the rest of the settings dialog, each
// field is stored the moment it is changed; the password goes to the desktop's secret store.
#pragma once

#include "caldav/CalDavClient.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

namespace memvela {

class Preferences;

class CalDavGroup : public QGroupBox {
    Q_OBJECT
public:
    CalDavGroup(Preferences& prefs, QWidget* parent = nullptr);
    ~CalDavGroup() override;

    QCheckBox* chkCalDav = nullptr;
    QLineEdit* txtCalDavUrl = nullptr;
    QLineEdit* txtCalDavUser = nullptr;
    QLineEdit* txtCalDavPassword = nullptr;
    QPushButton* cmdCalDavTest = nullptr;
    QComboBox* cmbCalDavCalendar = nullptr; // the calendars a server's address led to
    QLabel* lblCalDavStatus = nullptr;

    // The group's controls in tab order, for the dialog's.
    QList<QWidget*> TabChain() const;
    bool testing() const { return m_test != nullptr; }

signals:
    // The account or the switch changed: the window publishes anew.
    void accountChanged();
    void testFinished();
    // A row appeared or went: the dialog takes the new size.
    void rowsChanged();

private:
    void storeAddress();
    void storePassword();
    void startTest();
    void showTest(bool ok, const std::vector<CalDavCalendar>& calendars, const QUrl& home,
                  const QString& error);
    void calendarChosen(int index);
    void showStatus(const QString& text, bool warning = false);
    void updateEnabled();

    Preferences& m_prefs;
    QGridLayout* m_grid = nullptr;
    QLabel* m_calendarLabel = nullptr;
    QThread* m_test = nullptr;
    QString m_rootAddress; // the server's address the calendars were found from
};

} // namespace memvela
