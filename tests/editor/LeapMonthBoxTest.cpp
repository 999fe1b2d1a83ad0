// The editor's 闰月 box: when it is shown and offered, the preview and the record it gives, modify mode
// of a leap-month entry, and its place in the tab order.
#include "ui/editor/frmAdd.h"

#include "mock/MockClock.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace memvela {
namespace {

// Shorthand for a calendar date; every call here passes a real date, so the dereferenced result of
// MakeDate is used directly.
Date D(int y, int m, int d)
{
    return *MakeDate(y, m, d);
}

// Each test gets a fresh dialog over an empty records file in its own temporary folder, with the
// clock fixed at 2021-03-10 so next-occurrence dates are the same on any day; members are built in
// declaration order, so dir and clock exist before records, and records before dlg.
class LeapBox : public ::testing::Test {
protected:
    // The box's visibility and the Tab order are only meaningful on a shown, active window, so
    // setup waits for activation before any test runs.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }

    // opt[0] is the Gregorian choice and opt[1] the lunar one; the tests read the box and the
    // preview straight after these calls, so the dialog must react to each edit as it happens.
    void enter(bool lunar, const char* y, const char* m, const char* d)
    {
        dlg.opt[lunar ? 1 : 0]->setChecked(true);
        dlg.txtYear->setText(QString::fromLatin1(y));
        dlg.txtMonth->setText(QString::fromLatin1(m));
        dlg.txtDay->setText(QString::fromLatin1(d));
    }

    QTemporaryDir dir;
    MockClock clock{D(2021, 3, 10)};
    Records records{dir.filePath(QStringLiteral("数据.txt")), clock};
    frmAdd dlg{records, {}};
};

TEST_F(LeapBox, ShownInLunarModeAndOfferedOnlyForTheYearsLeapMonth)
{
    EXPECT_FALSE(dlg.chkLeap->isVisible()); // the dialog opens Gregorian

    struct Case {
        bool lunar;
        const char *y, *m;
        bool visible, enabled;
    } const cases[] = {
        {false, "2020", "4", false, true}, // Gregorian mode hides it
        {true, "2020", "4", true, true},   {true, "2020", "04", true, true}, {true, "2023", "2", true, true},
        {true, "2033", "11", true, true},  {true, "2020", "5", true, false}, {true, "2021", "4", true, false},
        {true, "202", "4", true, false},   {true, "2020", "", true, false},  {true, "2020", "x", true, false},
        {true, "2101", "2", true, false},  {true, "1899", "8", true, false},
    };
    // Every case keeps the box visible exactly when lunar mode is chosen; enabled is checked only
    // then, and it holds only for month 4 of 2020 (also typed "04"), month 2 of 2023 and month 11
    // of 2033, while a wrong month, another year, a short or empty or non-numeric entry, 2101 and
    // 1899 all disable it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.y) + "/" + c.m);
        enter(c.lunar, c.y, c.m, "8");
        EXPECT_EQ(dlg.chkLeap->isVisible(), c.visible);
        if (c.visible) {
            EXPECT_EQ(dlg.chkLeap->isEnabled(), c.enabled);
        }
    }

    // Ticked, then the month no longer names the leap month: unticked and disabled; back, unticked.
    enter(true, "2020", "4", "8");
    // click() goes through the user's path, so the box is ticked the way a person ticks it.
    dlg.chkLeap->click();
    ASSERT_TRUE(dlg.chkLeap->isChecked());
    // Moving the month away from the leap month clears the tick as well as disabling the box, so
    // the preview falls back to regular fifth month 2020, which is 2020-06-28.
    dlg.txtMonth->setText(QStringLiteral("5"));
    EXPECT_FALSE(dlg.chkLeap->isChecked());
    EXPECT_FALSE(dlg.chkLeap->isEnabled());
    EXPECT_EQ(dlg.lblTip->text(), QStringLiteral("公历：2020年6月28日"));
    dlg.txtMonth->setText(QStringLiteral("4"));
    // Going back to month 4 re-enables the box but does not restore the earlier tick.
    EXPECT_TRUE(dlg.chkLeap->isEnabled());
    EXPECT_FALSE(dlg.chkLeap->isChecked());
    dlg.chkLeap->click();
    // Changing the year clears the tick the same way changing the month does.
    dlg.txtYear->setText(QStringLiteral("2021"));
    EXPECT_FALSE(dlg.chkLeap->isChecked());
    EXPECT_FALSE(dlg.chkLeap->isEnabled());

    // Tab passes through it in lunar mode, between 农历 and 确认.
    enter(true, "2020", "4", "8");
    // Focus starts on the lunar radio so one Tab must land on the box and a second on 确认.
    dlg.opt[1]->setFocus();
    QTest::keyClick(dlg.opt[1], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dlg.chkLeap);
    QTest::keyClick(dlg.chkLeap, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dlg.cmdOk);
}

TEST_F(LeapBox, TickedPreviewAndConfirmTakeTheLeapMonth)
{
    struct Case {
        const char *y, *m, *d;
        bool leap;
        const char16_t* preview;
        bool ok;
    } const cases[] = {
        {"2020", "4", "8", false, u"公历：2020年4月30日", true},
        {"2020", "4", "8", true, u"公历：2020年5月30日", true},
        {"2020", "4", "30", false, u"公历：2020年5月22日", true},
        {"2020", "4", "30", true, u"日期不存在!", false}, // that leap month has 29 days
        {"2017", "6", "30", true, u"公历：2017年8月21日", true},
    };
    // Worked case: lunar 2020, month 4, day 8 previews 2020-04-30 in the regular month and
    // 2020-05-30 in the leap month; day 30 exists in the regular month (2020-05-22) but not in the
    // leap month, so the preview reports an error and DateOK() is false.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.y) + "/" + c.m + "/" + c.d + (c.leap ? " leap" : ""));
        enter(true, c.y, c.m, c.d);
        // setChecked also clears the box for the non-leap rows, so no tick carries over from the
        // previous case.
        dlg.chkLeap->setChecked(c.leap);
        EXPECT_EQ(dlg.lblTip->text(), QString::fromUtf16(c.preview));
        EXPECT_EQ(dlg.DateOK(), c.ok);
    }

    // The name is typed first because 确认 reads every field at once.
    dlg.txtTip->setText(QStringLiteral("闰月生"));
    enter(true, "2020", "4", "8");
    dlg.chkLeap->setChecked(true);
    dlg.cmdOk->click();
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(records.CountdownItems().Count(), 1);
    const clsInfoDate& r = *records.CountdownItems().ItemAt(0);
    // The record keeps the lunar year, month and day as typed; in these tests isGL is 2 for an
    // entry in a leap month, and GLDate is the Gregorian date of that exact day.
    EXPECT_EQ(std::tuple(r.tYear, r.tMonth, r.tDay, r.isGL), std::tuple(2020, 4, 8, 2));
    EXPECT_EQ(r.GLDate, D(2020, 5, 30));
    // With the clock at 2021-03-10, the next occurrence is looked up in lunar 2021.
    EXPECT_EQ(r.NextGLDate, D(2021, 5, 19)); // lunar 2021 has no leap fourth month
}

TEST_F(LeapBox, ModifyOpensALeapEntryTicked)
{
    // Closes the dialog that setup opened, so ShowModify starts from a hidden dialog.
    dlg.reject();
    // Builds lunar entries marked as leap (isGL 2) straight into the records; Tip holds the year
    // so each entry can be told apart.
    const auto add = [&](int y, int m, int d) {
        auto r = std::make_shared<clsInfoDate>();
        r->Tip = QString::number(y);
        r->DateType = 1;
        r->tYear = int16_t(y);
        r->tMonth = int16_t(m);
        r->tDay = int16_t(d);
        r->isGL = 2;
        r->NextGLDate = D(1970, 1, 1);
        EXPECT_TRUE(records.AddEntry(r));
        return r;
    };
    const auto leap = add(2020, 4, 8);
    // A hand-edited line whose year has no such leap month shows the regular month instead.
    add(2021, 4, 8);

    // Runs body while ShowModify holds the dialog open on the entry of that year.
    const auto modify = [&](int year, std::function<void()> body) {
        bool ran = false;
        // The timer is queued before ShowModify and fires only once ShowModify is holding the
        // dialog open; the lambda closes the dialog if the body left it open, so ShowModify
        // returns, and ran proves that the body ran.
        QTimer::singleShot(0, &dlg, [&, body] {
            ran = true;
            body();
            if (dlg.isVisible())
                dlg.reject();
        });
        QString key;
        // The key is found by year; if no entry has that year, the key stays empty.
        for (int i = 0; i < records.CountdownItems().Count(); ++i) {
            if (records.CountdownItems().ItemAt(i)->tYear == year)
                key = records.CountdownItems().KeyAt(i);
        }
        dlg.ShowModify(1, key);
        EXPECT_TRUE(ran);
    };
    modify(2020, [&] {
        EXPECT_TRUE(dlg.opt[1]->isChecked());
        EXPECT_TRUE(dlg.chkLeap->isVisible());
        EXPECT_TRUE(dlg.chkLeap->isChecked());
        EXPECT_EQ(dlg.lblTip->text(), QStringLiteral("公历：2020年5月30日"));
        dlg.cmdOk->click();
    });
    // Saving a modified entry keeps the count at two but replaces the stored object, so the old
    // pointer is no longer in the list; the 2020 entry stays leap with the same Gregorian date.
    ASSERT_EQ(records.CountdownItems().Count(), 2);
    EXPECT_FALSE(records.CountdownItems().Contains(leap.get()));
    for (int i = 0; i < 2; ++i) {
        const clsInfoDate& r = *records.CountdownItems().ItemAt(i);
        if (r.tYear == 2020) {
            EXPECT_EQ(r.isGL, 2);
            EXPECT_EQ(r.GLDate, D(2020, 5, 30));
        }
    }

    // The 2021 entry has no leap fourth month, so the box opens unticked and disabled and the
    // preview shows regular fourth month 2021, which is 2021-05-19; the body does not press 确认, so
    // the lambda closes the dialog without saving.
    modify(2021, [&] {
        EXPECT_TRUE(dlg.opt[1]->isChecked());
        EXPECT_FALSE(dlg.chkLeap->isChecked());
        EXPECT_FALSE(dlg.chkLeap->isEnabled());
        EXPECT_EQ(dlg.lblTip->text(), QStringLiteral("公历：2021年5月19日"));
    });
    // The next add opens Gregorian, the box hidden and unticked.
    dlg.show();
    EXPECT_TRUE(dlg.opt[0]->isChecked());
    EXPECT_FALSE(dlg.chkLeap->isVisible());
    EXPECT_FALSE(dlg.chkLeap->isChecked());
}

} // namespace
} // namespace memvela
