// The editor's choices for the kinds of date beyond a dated yearly one: 每年 / 仅一次, an empty year,
// and festivals by rule; each confirmed into the entry it names, and opened again as it was.
#include "ui/editor/frmAdd.h"

#include "mock/MockClock.h"
#include "records/DateRule.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace memvela {
namespace {

// Each test gets a fresh temporary data folder, a clock fixed at 2026-03-01 and an editor over
// those records whose redraw callback does nothing.
class DateKindsEditor : public ::testing::Test {
protected:
    // Answers the message box the confirm may bring up, keeping its text.
    QString confirm()
    {
        QString said;
        // The timer is started before the click because a box shown by the click blocks it in its
        // own modal loop, which still fires this 5 ms timer.
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                said = box->text();
                box->buttons().first()->click();
            }
        });
        timer.start();
        dlg.cmdOk->click();
        // Stays empty when no box came up, which the cases read as an entry filed.
        return said;
    }
    // Kind, year, month, day, calendar of the last entry filed.
    QString filed() const
    {
        const auto r = dlg.LastFiled();
        // An empty string when nothing was filed, so a refused case cannot match a string of
        // digits.
        return r ? QStringLiteral("%1,%2,%3,%4,%5")
                       .arg(r->DateType)
                       .arg(r->tYear)
                       .arg(r->tMonth)
                       .arg(r->tDay)
                       .arg(r->isGL)
                 : QString();
    }
    void chooseRule(const QString& text)
    {
        dlg.chkRule->setChecked(true);
        // Found by prefix, since a case gives only the start of the rule's text; a failed ASSERT
        // returns from this helper only, not from the test.
        const int at = dlg.cmbRule->findText(text, Qt::MatchStartsWith);
        ASSERT_GE(at, 0) << text.toStdString();
        dlg.cmbRule->setCurrentIndex(at);
    }

    QTemporaryDir dir;
    // A fixed today keeps every date the editor works out from it the same on each run.
    MockClock clock{*MakeDate(2026, 3, 1)};
    Records records{dir.filePath(QStringLiteral("数据.txt")), clock};
    frmAdd dlg{records, [] {}};
};

TEST_F(DateKindsEditor, EachChoiceFilesTheEntryItNames)
{
    struct Case {
        const char* name;
        int kind; // index in the kind list
        bool once;
        const char* year;
        const char* month;
        const char* day;
        bool lunar;
        const char* rule;     // the start of a rule's text, or nullptr
        const char* expected; // kind,year,month,day,calendar, or the refusal's words
    } cases[] = {
        {"高考", 2, true, "2027", "6", "7", false, nullptr, "103,2027,6,7,1"},
        {"婚礼", 1, false, "2027", "10", "1", false, nullptr, "2,2027,10,1,1"},
        {"小明生日", 0, false, "", "4", "12", false, nullptr, "1,0,4,12,1"},
        {"奶奶生日", 0, false, "", "10", "12", true, nullptr, "1,0,10,12,0"},
        {"闰日", 0, false, "", "2", "29", false, nullptr, "1,0,2,29,1"},
        {"无此日", 0, false, "", "2", "30", false, nullptr, "日期不正确!"},
        {"一次无年", 2, true, "", "6", "7", false, nullptr, "仅一次的日子需要年份"},
        {"在一起", 3, false, "", "5", "20", false, nullptr, "正数日需要年份"},
        {"除夕", 2, false, "", "", "", false, "除夕", "3,-1,12,29,0"},
        {"清明", 2, false, "", "", "", false, "节气·清明", "3,-2,4,5,1"},
        {"母亲节", 2, false, "", "", "", false, "母亲节", "3,-120,5,11,1"},
        {"感恩节", 2, true, "", "", "", false, "感恩节", "3,-144,11,25,1"}, // a rule is never once
    };
    // The same dialog serves every case and is shown again each pass; a filed case closes it, a
    // refused one is closed by reject.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.show();
        dlg.txtTip->setText(QString::fromUtf8(c.name));
        // Kind index 2 with 仅一次 files DateType 103, index 1 yearly files 2 and index 0 files 1, as
        // the expected strings show; a missing year files as 0.
        dlg.cmbType->setCurrentIndex(c.kind);
        dlg.cmbRepeat->setCurrentIndex(c.once ? 1 : 0);
        if (c.rule) {
            chooseRule(QString::fromUtf8(c.rule));
            // With a rule chosen the year field is hidden and the rule's next date shows in its
            // label.
            EXPECT_FALSE(dlg.txtYear->isVisible());
            EXPECT_FALSE(dlg.lblRuleNext->text().isEmpty());
        } else {
            dlg.opt[c.lunar ? 1 : 0]->setChecked(true);
            dlg.txtYear->setText(QString::fromUtf8(c.year));
            dlg.txtMonth->setText(QString::fromUtf8(c.month));
            dlg.txtDay->setText(QString::fromUtf8(c.day));
        }
        const QString said = confirm();
        const QString expected = QString::fromUtf8(c.expected);
        // A digit first means an entry was expected; anything else is the text of the box the
        // confirm brings up.
        if (expected.front().isDigit()) {
            EXPECT_EQ(said, QString());
            EXPECT_EQ(filed(), expected);
        } else {
            EXPECT_EQ(said, expected);
            // A refusal leaves the dialog open, so it is closed before the next case.
            dlg.reject();
        }
    }
    // A count-up counts from a date: choosing it gives up the rule and shows the date row again.
    dlg.show();
    chooseRule(QStringLiteral("除夕"));
    // Index 3 is the count-up kind.
    dlg.cmbType->setCurrentIndex(3);
    EXPECT_FALSE(dlg.chkRule->isChecked());
    EXPECT_FALSE(dlg.chkRule->isEnabled());
    EXPECT_FALSE(dlg.cmbRepeat->isEnabled());
    EXPECT_TRUE(dlg.txtYear->isVisible());
    dlg.reject();
}

TEST_F(DateKindsEditor, ModifyOpensEachKindAsItWasAndKeepsIt)
{
    const char* const lines[] = {
        "103,高考,2027,6,7,1,2027-6-7,2027-6-7",      "1,奶奶生日,0,10,12,0,2000-11-7,2000-11-7",
        "3,除夕,-1,12,29,0,2000-2-4,2000-2-4",        "3,冬至,-2,12,22,1,2000-12-21,2000-12-21",
        "3,最后周一,-151,5,28,1,2000-5-29,2000-5-29",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // A separate Records on another file only parses the line; the entry under test is a copy
        // added to the fixture's records.
        Records parser(dir.filePath(QStringLiteral("p.txt")), clock);
        ASSERT_TRUE(parser.ParseRecordLine(QString::fromUtf8(line)));
        const auto original = parser.CountdownItems().ItemAt(0);
        ASSERT_TRUE(records.AddEntry(std::make_shared<clsInfoDate>(*original)));
        QString key;
        // The records keep every earlier pass's entry and keys follow the order, so the key is
        // looked up by name each pass.
        for (int i = 0; i < records.CountdownItems().Count(); ++i)
            if (records.CountdownItems().ItemAt(i)->Tip == original->Tip)
                key = records.CountdownItems().KeyAt(i);
        // ShowModify blocks in the dialog's modal loop, so the checks and the confirm are queued
        // to run inside it.
        QTimer::singleShot(0, &dlg, [&] {
            EXPECT_EQ(dlg.chkRule->isChecked(), IsRule(*original));
            if (!IsRule(*original))
                EXPECT_EQ(dlg.txtYear->text().isEmpty(), !HasYear(*original));
            confirm();
        });
        dlg.ShowModify(0, key);
        const auto r = dlg.LastFiled();
        ASSERT_TRUE(r);
        // Confirming without a change must file the same kind, year, month, day and calendar as
        // were parsed.
        EXPECT_EQ(QStringLiteral("%1,%2,%3,%4,%5")
                      .arg(r->DateType)
                      .arg(r->tYear)
                      .arg(r->tMonth)
                      .arg(r->tDay)
                      .arg(r->isGL),
                  QStringLiteral("%1,%2,%3,%4,%5")
                      .arg(original->DateType)
                      .arg(original->tYear)
                      .arg(original->tMonth)
                      .arg(original->tDay)
                      .arg(original->isGL));
    }
}

} // namespace
} // namespace memvela
