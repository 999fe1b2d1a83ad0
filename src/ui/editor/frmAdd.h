// frmAdd: the modal entry editor. Adds an entry, or replaces one in modify mode, with a live preview of
// the typed date in the other calendar; files the record, reorders its collection, redraws and saves.
#pragma once

#include "records/Records.h"

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace memvela {

class frmAdd : public QDialog {
    Q_OBJECT
public:
    // showList redraws the main window's list; the dialog calls it after filing a record.
    frmAdd(Records& records, std::function<void()> showList, QWidget* parent = nullptr);

    // Opens modally on the record with key sID in CountUpItems (sType 10) or CountdownItems and returns
    // when the dialog has closed. A key that names no record opens nothing.
    void ShowModify(int16_t sType, const QString& sID);

    // The year field's key filter: printable ASCII other than a digit becomes 0 (dropped).
    static int CheckKeyAscii(int kasc);

    // Checks the typed date, shows the other calendar's date or a message in lblTip, sets pDateOK.
    void UpdatePreview();

    bool DateOK() const { return pDateOK; }
    bool IsModifyMode() const { return m_modified != nullptr; }
    // The record the last confirm filed (added or put in place of the modified one), if any.
    std::shared_ptr<clsInfoDate> LastFiled() const { return m_filed; }

    QLineEdit* txtTip = nullptr;
    QComboBox* cmbType = nullptr;
    QLineEdit* txtYear = nullptr;
    QLineEdit* txtMonth = nullptr;
    QLineEdit* txtDay = nullptr;
    std::array<QRadioButton*, 2> opt{}; // 0 Gregorian, 1 lunar
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    std::array<QLabel*, 5> Label1{};
    QLabel* lblTip = nullptr;
    QCheckBox* chkLX = nullptr;
    // Lunar mode only: the typed month is the year's leap month, not the regular one.
    QCheckBox* chkLeap = nullptr;
    // 每年 or 仅一次, for the countdown kinds.
    QComboBox* cmbRepeat = nullptr;
    // A festival by rule instead of a date: the date row gives way to the list of rules, and the general
    // forms take their month, week and weekday from the row under it.
    QCheckBox* chkRule = nullptr;
    QComboBox* cmbRule = nullptr;
    QComboBox* cmbRuleMonth = nullptr;
    QComboBox* cmbRuleNth = nullptr;
    QComboBox* cmbRuleWeekday = nullptr;
    QLabel* lblRuleNext = nullptr;

    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    // 添加生日, 修改节日 ...: the mode and the chosen kind.
    void updateCaption();
    void resetToAddMode();
    // False when the check could not run to its end: lblTip keeps its text and the caller's focus
    // move is skipped.
    bool runPreview();
    // The preview of a month and day without a year.
    bool previewWithoutYear();
    // Shows the leap-month box in lunar mode, offered only when the typed year's leap month is the
    // typed month.
    void updateLeapBox();
    void yearChanged();
    void monthChanged();
    void dayChanged();
    void confirm();
    // Shows the date row or the rule row, the repeat box where it means something.
    void updateMode();
    // The entry the rule controls describe (date fields only), or nothing.
    std::optional<clsInfoDate> ruleEntry() const;
    void showRule(const clsInfoDate& record);
    // Focus moves that come from filling the fields before the dialog is shown are dropped.
    void moveFocus(QWidget* to);

    Records& m_records;
    std::function<void()> m_showList;

    int16_t pMtype = 0;
    bool pDateOK = false;
    // The record being modified, held itself: a day-change refresh re-keys the collections while the
    // dialog is open, so its key would no longer name it.
    std::shared_ptr<clsInfoDate> m_modified;
    std::shared_ptr<clsInfoDate> m_filed;
};

} // namespace memvela
