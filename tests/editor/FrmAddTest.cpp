// Widget tests of the entry editor: typing and focus moves, the preview in the other calendar, confirming
// into the collections and the data file, and modify mode, with a clock the test sets.
#include "ui/editor/frmAdd.h"

#include "calendar/clsLunar.h"
#include "mock/MockClock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <ostream>

// Lets GoogleTest print QString values in failure messages as quoted text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace memvela {
namespace {

Date D(int y, int m, int d)
{
    // The optional is dereferenced unchecked, so callers pass only real dates.
    return *MakeDate(y, m, d);
}

// Answers every message box that comes up, noting what it said.
class BoxWatcher {
public:
    struct Box {
        QString title, text;
        QMessageBox::Icon icon;
    };

    BoxWatcher()
    {
        // A box shown from a click runs its own event loop, which still fires this timer, so the
        // click returns once the box is answered.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back({box->windowTitle(), box->text(), box->icon()});
                // The first button closes the box, so each box is recorded once.
                box->buttons().first()->click();
            }
        });
        m_timer.start();
    }

    // In the order the boxes came up; tests count them by its size.
    std::vector<Box> boxes;

private:
    QTimer m_timer;
};

// The clock stands at 2021-03-10; redraws counts calls of the editor's callback, which tells a
// filed entry from none.
class EditorTest : public ::testing::Test {
protected:
    // Every data path lies inside this folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void open()
    {
        dlg.show();
        dlg.activateWindow();
        // Key clicks go to the focus widget, which needs the dialog to be the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }

    // Keys go wherever the focus is, as they would for a user.
    static void type(const char* keys)
    {
        // Each char is one key click; the target is looked up for each key because a completed
        // field moves the focus on.
        for (const char* k = keys; *k; ++k)
            QTest::keyClick(QApplication::focusWidget(), *k);
    }
    static QWidget* focus() { return QApplication::focusWidget(); }

    void enterDate(bool lunar, const QString& y, const QString& m, const QString& d)
    {
        // opt[0] is the gregorian choice and opt[1] the lunar one; setText updates the preview as
        // typing does, without the dialog being shown.
        dlg.opt[lunar ? 1 : 0]->setChecked(true);
        dlg.txtYear->setText(y);
        dlg.txtMonth->setText(m);
        dlg.txtDay->setText(d);
    }

    std::shared_ptr<clsInfoDate> addRecord(const QString& tip, int type, int y, int m, int d, int isGL)
    {
        auto r = std::make_shared<clsInfoDate>();
        r->Tip = tip;
        r->DateType = type;
        r->tYear = int16_t(y);
        r->tMonth = int16_t(m);
        r->tDay = int16_t(d);
        r->isGL = int16_t(isGL);
        // GLDate is the gregorian date: the same numbers when isGL is 1, else the lunar date
        // converted.
        r->GLDate = isGL == 1 ? D(y, m, d) : clsLunar::Shared().GetTheGLDate(r->tYear, r->tMonth, r->tDay);
        r->NextGLDate = D(1970, 1, 1);
        // EXPECT rather than ASSERT, since a fatal GoogleTest assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(records.AddEntry(r));
        return r;
    }

    // Runs body while ShowModify holds the dialog open; body must close it.
    void modify(int16_t sType, const QString& key, const std::function<void()>& body)
    {
        bool ran = false;
        // Queued before ShowModify, which blocks in the dialog's modal loop; the zero timer fires
        // inside that loop.
        QTimer::singleShot(0, &dlg, [&] {
            dlg.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
            ran = true;
            body();
            // Rejecting what body left open keeps ShowModify from blocking for good.
            if (dlg.isVisible())
                dlg.reject();
        });
        dlg.ShowModify(sType, key);
        // Stays false when ShowModify returns without entering a modal loop, as for a key that
        // names no record.
        EXPECT_TRUE(ran);
    }

    QTemporaryDir dir;
    MockClock clock{D(2021, 3, 10)};
    Records records{dir.filePath(QStringLiteral("数据.txt")), clock};
    int redraws = 0;
    frmAdd dlg{records, [this] { ++redraws; }};
};

TEST(CheckKeyAscii, DropsPrintableAsciiOtherThanDigits)
{
    // Key code and result: control codes below 32, 127 and codes past ASCII pass, digits 48 to 57
    // pass, and other printable ASCII from 32 to 126 becomes 0.
    const std::pair<int, int> cases[] = {{0, 0},   {8, 8},     {13, 13},        {31, 31}, {32, 0},
                                         {47, 0},  {48, 48},   {57, 57},        {58, 0},  {65, 0},
                                         {126, 0}, {127, 127}, {0x4E00, 0x4E00}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(frmAdd::CheckKeyAscii(in), out) << in;
}

TEST_F(EditorTest, OpensInAddModeAtTheDesignedPlaces)
{
    open();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("添加生日"));
    EXPECT_EQ(dlg.size(), QSize(326, 180));
    EXPECT_EQ(dlg.txtYear->geometry(), QRect(44, 92, 45, 24));
    EXPECT_EQ(dlg.cmdCancel->geometry(), QRect(256, 148, 61, 25));
    EXPECT_EQ(focus(), dlg.txtTip);
    EXPECT_EQ(dlg.cmbType->currentIndex(), 0);
    const QStringList kinds = {QStringLiteral("生　日"), QStringLiteral("纪念日"), QStringLiteral("节　日"),
                               QStringLiteral("正数日")};
    // Item data carries the kind that is filed: 1, 2, 3 and 10, as the DateType of filed records
    // shows.
    const int values[] = {1, 2, 3, 10};
    ASSERT_EQ(dlg.cmbType->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dlg.cmbType->itemText(i), kinds[i]);
        EXPECT_EQ(dlg.cmbType->itemData(i).toInt(), values[i]);
    }
    EXPECT_TRUE(dlg.opt[0]->isChecked());
    EXPECT_TRUE(dlg.chkLX->isVisible());
    EXPECT_FALSE(dlg.chkLX->isChecked());
    EXPECT_TRUE(dlg.lblTip->text().isEmpty());
    // No button is a default, so Enter is handled by the editor, not by the dialog pressing a
    // button.
    EXPECT_FALSE(dlg.cmdOk->isDefault() || dlg.cmdOk->autoDefault() || dlg.cmdCancel->autoDefault());

    // Tab order, labels and hidden controls skipped.
    const QWidget* order[] = {dlg.txtTip,  dlg.cmbType,  dlg.cmbRepeat, dlg.chkRule,
                              dlg.txtYear, dlg.txtMonth, dlg.txtDay,    dlg.opt[0],
                              dlg.opt[1],  dlg.cmdOk,    dlg.cmdCancel, dlg.chkLX};
    // Walks the focus chain from the name field, skipping widgets that take no focus and hidden
    // ones, as Tab does.
    QWidget* w = dlg.txtTip;
    for (const QWidget* expected : order) {
        EXPECT_EQ(w, expected) << expected->objectName().toStdString();
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || w->isHidden());
    }

    // Enter away from the fields, the date and the buttons presses neither button.
    BoxWatcher boxes;
    QTest::keyClick(dlg.chkLX, Qt::Key_Return);
    // A short wait gives a box, if one came up, time to reach the watcher's 5 ms timer.
    QTest::qWait(20);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(EditorTest, TheCaptionNamesTheKindAndTheMode)
{
    const char16_t* kinds[] = {u"生日", u"纪念日", u"节日", u"正数日"};
    open();
    // Out of order, so each step is a real change of index that must retitle.
    for (int i : {3, 1, 0, 2}) {
        dlg.cmbType->setCurrentIndex(i);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("添加") + QString::fromUtf16(kinds[i]));
    }
    dlg.reject();

    addRecord(QStringLiteral("结婚"), 2, 2010, 5, 20, 1);
    records.RefreshAll();
    // After RefreshAll the one entry holds key 1.
    modify(0, QStringLiteral("1"), [&] {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("修改纪念日"));
        dlg.cmbType->setCurrentIndex(3);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("修改正数日"));
    });
    // After modify, an add opening puts the caption back to add and the first kind.
    open();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("添加生日"));
}

// Esc from any control cancels, in add and in modify mode, and files nothing.
TEST_F(EditorTest, EscCancelsFromEveryControl)
{
    addRecord(QStringLiteral("结婚"), 2, 2010, 5, 20, 1);
    records.RefreshAll();
    const auto fileBytes = [this] {
        QFile f(records.dataFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Compared byte by byte at the end to show no save wrote the file.
    const QByteArray saved = fileBytes();
    const auto controls = [this] {
        return std::vector<QWidget*>{dlg.txtTip, dlg.cmbType, dlg.txtYear,   dlg.txtDay,
                                     dlg.opt[1], dlg.cmdOk,   dlg.cmdCancel, dlg.chkLX};
    };
    for (size_t i = 0; i < controls().size(); ++i) {
        SCOPED_TRACE(controls()[i]->objectName().toStdString());
        open();
        dlg.txtTip->setText(QStringLiteral("半截"));
        enterDate(false, QStringLiteral("2021"), QStringLiteral("6"), QStringLiteral("1"));
        controls()[i]->setFocus();
        QTest::keyClick(controls()[i], Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        // Modify mode is checked once, from the name field.
        if (i == 0) {
            modify(0, QStringLiteral("1"), [&] {
                dlg.txtTip->setText(QStringLiteral("改了"));
                QTest::keyClick(dlg.txtTip, Qt::Key_Escape);
                EXPECT_FALSE(dlg.isVisible());
            });
        }
    }
    EXPECT_EQ(records.CountdownItems().Count(), 1);
    EXPECT_EQ(records.CountdownItems().ItemAt(0)->Tip, QStringLiteral("结婚"));
    // No redraw means nothing was confirmed on any pass.
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(fileBytes(), saved); // nothing saved over it
}

TEST_F(EditorTest, EnterOnConfirmFilesTheEntry)
{
    open();
    dlg.txtTip->setText(QStringLiteral("生日"));
    enterDate(false, QStringLiteral("2001"), QStringLiteral("6"), QStringLiteral("1"));
    dlg.cmdOk->setFocus();
    // Return on the focused OK confirms even though it is no default button.
    QTest::keyClick(dlg.cmdOk, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(records.CountdownItems().Count(), 1);
    // LastFiled hands back the very object the collection holds.
    EXPECT_EQ(dlg.LastFiled(), records.CountdownItems().ItemAt(0));
    EXPECT_EQ(redraws, 1);
}

TEST_F(EditorTest, ANamelessEntryIsRefusedWithTheFocusOnTheName)
{
    // Empty, spaces, a tab and the ideographic space U+3000 all count as no name.
    const char16_t* blanks[] = {u"", u"   ", u"\t", u"\u3000"};
    for (const char16_t* blank : blanks) {
        SCOPED_TRACE(QString::fromUtf16(blank).toStdString());
        open();
        dlg.txtTip->setText(QString::fromUtf16(blank));
        enterDate(false, QStringLiteral("2001"), QStringLiteral("6"), QStringLiteral("1"));
        dlg.cmdOk->setFocus();
        BoxWatcher boxes;
        dlg.cmdOk->click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("请输入名称"));
        EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.focusWidget(), dlg.txtTip); // the box has gone; the dialog is active again soon after
        dlg.reject();
    }
    EXPECT_EQ(records.CountdownItems().Count(), 0);
    EXPECT_EQ(redraws, 0);
}

TEST_F(EditorTest, EnterMovesTheFocusAndTheYearTakesDigitsOnly)
{
    open();
    // Enter goes from the kind straight to the year, past the repeat and rule controls that Tab
    // visits, and from the day to the calendar choice that is checked.
    const std::pair<QWidget*, QWidget*> moves[] = {{dlg.txtTip, dlg.cmbType},
                                                   {dlg.cmbType, dlg.txtYear},
                                                   {dlg.txtYear, dlg.txtMonth},
                                                   {dlg.txtMonth, dlg.txtDay},
                                                   {dlg.txtDay, dlg.opt[0]}};
    for (const auto& [from, to] : moves) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_EQ(focus(), to) << from->objectName().toStdString();
    }

    dlg.txtYear->setFocus();
    // Letters, minus and space are dropped, leaving 2021; the fourth digit completes the year.
    type("2x0-2 1");
    EXPECT_EQ(dlg.txtYear->text(), QStringLiteral("2021"));
    EXPECT_EQ(focus(), dlg.txtMonth); // four characters move on
}

// Name, Enter, Enter, the date's digits, Enter, Enter: the keyboard alone files the entry, the focus ring
// showing on the calendar choice the focus reached by Enter, and 确认's checks apply.
TEST_F(EditorTest, TheKeyboardAloneFilesAnEntryThroughTheCalendarChoice)
{
    struct Case {
        const char* digits;
        bool lunar;
        bool filed;
    } const cases[] = {{"196538", false, true}, {"196538", true, true}, {"1965230", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        open();
        dlg.opt[c.lunar ? 1 : 0]->setChecked(true);
        type("Name");
        QTest::keyClick(focus(), Qt::Key_Return);
        QTest::keyClick(focus(), Qt::Key_Return);
        ASSERT_EQ(focus(), dlg.txtYear);
        // Cleared so the check below shows the editor itself turned the focus ring on when the
        // focus reached the calendar choice.
        dlg.setAttribute(Qt::WA_KeyboardFocusChange, false);
        type(c.digits);
        // A single day digit the field does not take as complete still needs Enter to move on.
        if (focus() == dlg.txtDay)
            QTest::keyClick(focus(), Qt::Key_Return);
        EXPECT_EQ(focus(), dlg.opt[c.lunar ? 1 : 0]);
        EXPECT_TRUE(dlg.testAttribute(Qt::WA_KeyboardFocusChange)) << "no focus ring";
        BoxWatcher boxes;
        const int before = records.CountdownItems().Count();
        // Enter on the calendar choice confirms.
        QTest::keyClick(focus(), Qt::Key_Return);
        EXPECT_EQ(records.CountdownItems().Count(), before + (c.filed ? 1 : 0));
        EXPECT_EQ(dlg.isVisible(), !c.filed);
        if (c.filed) {
            EXPECT_TRUE(boxes.boxes.empty());
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("日期不正确!"));
            dlg.reject();
        }
    }
}

TEST_F(EditorTest, TypingMonthAndDayMovesOnWhenTheValueIsComplete)
{
    open();
    dlg.txtYear->setText(QStringLiteral("2021"));
    struct Case {
        const char* keys;
        const char* text;
        bool movesOn;
    } const months[] = {{"2", "2", true},   {"1", "1", false},  {"12", "12", true},
                        {"01", "01", true}, {"10", "10", true}, {"a", "a", false}};
    // A lone 1 waits, since 10 to 12 may follow; 2 to 9 take no second digit and move on at once;
    // the two-digit cases move on; a lone letter waits.
    for (const Case& c : months) {
        dlg.txtMonth->clear();
        dlg.txtMonth->setFocus();
        type(c.keys);
        EXPECT_EQ(dlg.txtMonth->text(), QString::fromLatin1(c.text)); // letters are not filtered here
        EXPECT_EQ(focus(), c.movesOn ? static_cast<QWidget*>(dlg.txtDay) : dlg.txtMonth) << c.keys;
    }

    dlg.txtMonth->setText(QStringLiteral("5"));
    for (int lunar = 0; lunar < 2; ++lunar) {
        dlg.opt[lunar]->setChecked(true);
        dlg.txtDay->clear();
        dlg.txtDay->setFocus();
        // A day of 1 waits for a second digit in either calendar; 17 completes it.
        type("1");
        EXPECT_EQ(focus(), dlg.txtDay);
        type("7");
        EXPECT_EQ(focus(), dlg.opt[lunar]); // whichever calendar is chosen
    }

    // A date typed in one go with leading zeros lands in its three fields.
    dlg.opt[0]->setChecked(true);
    for (QLineEdit* e : {dlg.txtYear, dlg.txtMonth, dlg.txtDay})
        e->clear();
    dlg.txtYear->setFocus();
    // Eight digits flow through: four fill the year, 01 the month and 01 the day, each completed
    // field passing the focus on.
    type("20000101");
    EXPECT_EQ(std::tuple(dlg.txtYear->text(), dlg.txtMonth->text(), dlg.txtDay->text()),
              std::tuple(QStringLiteral("2000"), QStringLiteral("01"), QStringLiteral("01")));
    EXPECT_EQ(focus(), dlg.opt[0]);
    dlg.txtYear->setText(QStringLiteral("2021"));
    dlg.txtDay->setText(QStringLiteral("17"));

    // A click or the focus selects the whole field, so typing replaces it.
    QTest::mouseClick(dlg.txtYear, Qt::LeftButton, {}, QPoint(2, 5));
    // The click lands inside the field, 2 pixels from its left edge.
    EXPECT_EQ(dlg.txtYear->selectedText(), QStringLiteral("2021"));
    dlg.txtDay->setFocus();
    EXPECT_EQ(dlg.txtDay->selectedText(), QStringLiteral("17"));
}

TEST_F(EditorTest, PreviewShowsTheOtherCalendarOrWhyNot)
{
    struct Case {
        bool lunar;
        const char16_t *y, *m, *d, *tip;
        bool ok;
    } const cases[] = {
        {false, u"202", u"5", u"23", u"", false},
        {false, u"2020", u"", u"23", u"", false},
        {false, u"2021", u"2", u"29", u"日期不存在!", false},
        {false, u"2101", u"1", u"1", u"年份不能超过2100年", false},
        {false, u"2101", u"2", u"30", u"日期不存在!", false},
        {false, u"2021", u"13", u"1", u"日期不存在!", false},
        {false, u"2021", u"a", u"1", u"日期不存在!", false},
        {false, u"2020", u"5", u"23", u"农历：2020年闰四月初一", true},
        {false, u"2020", u"06", u"21", u"农历：2020年五月初一", true},
        {false, u"2024", u"2", u"9", u"农历：2023年腊月三十", true},
        {false, u"1899", u"12", u"31", u"农历：无对应日期", true},
        {false, u"1900", u"1", u"30", u"农历：无对应日期", true},
        {false, u"1900", u"1", u"31", u"农历：1900年正月初一", true},
        {true, u"2000", u"1", u"1", u"公历：2000年2月5日", true},
        {true, u"2020", u"4", u"1", u"公历：2020年4月23日", true},
        {true, u"2021", u"1", u"30", u"日期不存在!", false},
        {true, u"2101", u"1", u"1", u"日期不存在!", false},
        {true, u"2000", u"0", u"1", u"日期不存在!", false},
    };
    // Cases run without showing the dialog, since setText alone updates the preview and DateOK.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.y).toStdString() + "/" + QString::fromUtf16(c.m).toStdString() +
                     "/" + QString::fromUtf16(c.d).toStdString() + (c.lunar ? " lunar" : ""));
        // Clearing the year first resets the preview, so a case whose fields make no date (a short
        // year, an empty month) must leave it empty instead of keeping the last text.
        dlg.txtYear->clear();
        enterDate(c.lunar, QString::fromUtf16(c.y), QString::fromUtf16(c.m), QString::fromUtf16(c.d));
        EXPECT_EQ(dlg.lblTip->text(), QString::fromUtf16(c.tip));
        // DateOK follows the preview: a shown conversion, even "无对应日期" before 1900-01-31, counts
        // as valid; a reason why not does not.
        EXPECT_EQ(dlg.DateOK(), c.ok);
    }
}

TEST_F(EditorTest, LunarPreviewThatCannotReadTheDateKeepsItsTextAndTheFocus)
{
    open();
    enterDate(true, QStringLiteral("2000"), QStringLiteral("1"), QString());
    dlg.txtDay->setFocus();
    type("1");
    ASSERT_EQ(dlg.lblTip->text(), QStringLiteral("公历：2000年2月5日"));
    ASSERT_TRUE(dlg.DateOK());
    // A day of 1a cannot be read: the label keeps the last conversion while DateOK turns false.
    type("a");
    EXPECT_EQ(dlg.lblTip->text(), QStringLiteral("公历：2000年2月5日"));
    EXPECT_FALSE(dlg.DateOK());
    EXPECT_EQ(focus(), dlg.txtDay); // two characters, but the move is skipped

    // Switching the calendar recomputes from the unreadable day and now reports it, in either
    // direction.
    dlg.opt[0]->click();
    EXPECT_EQ(dlg.lblTip->text(), QStringLiteral("日期不存在!"));
    dlg.opt[1]->click();
    EXPECT_EQ(dlg.lblTip->text(), QStringLiteral("日期不存在!"));
    EXPECT_FALSE(dlg.DateOK());
}

TEST_F(EditorTest, ConfirmWithoutAValidDateWarnsAndChangesNothing)
{
    BoxWatcher boxes;
    open();
    dlg.txtTip->setText(QStringLiteral("x"));
    // The date fields are empty, so the name alone is refused.
    dlg.cmdOk->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Memvela"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("日期不正确!"));
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(dlg.isVisible());

    // A valid date, then cancel: the next opening has no valid date again.
    dlg.txtTip->setText(QStringLiteral("x"));
    enterDate(false, QStringLiteral("2021"), QStringLiteral("5"), QStringLiteral("1"));
    ASSERT_TRUE(dlg.DateOK());
    dlg.cmdCancel->click();
    EXPECT_FALSE(dlg.isVisible());
    // Cancel empties the fields for the next opening.
    open();
    EXPECT_TRUE(dlg.txtTip->text().isEmpty());
    EXPECT_TRUE(dlg.txtYear->text().isEmpty());
    dlg.cmdOk->click();
    EXPECT_EQ(boxes.boxes.size(), 2u);

    EXPECT_EQ(records.CountdownItems().Count() + records.CountUpItems().Count(), 0);
    EXPECT_EQ(redraws, 0);
    // Nothing was confirmed, so the data file was not created.
    EXPECT_FALSE(QFileInfo::exists(records.dataFilePath()));
}

TEST_F(EditorTest, ConfirmFilesTheRecordRedrawsAndSaves)
{
    BoxWatcher boxes;
    // Two festivals at 2021-03-11 and 2021-12-01 give the new countdown entries neighbours to be
    // ordered between.
    addRecord(QStringLiteral("早"), 3, 2021, 3, 11, 1);
    addRecord(QStringLiteral("晚"), 3, 2021, 12, 1, 1);
    records.RefreshAll();

    struct Case {
        const char* name;
        int kind; // index in cmbType
        bool lunar;
        const char16_t *y, *m, *d;
        clsInfoDate expected;
        // From 2021-03-10, 2021-05-01 is 52 days on, between 早 (1 day) and 晚 (266), so position 1;
        // lunar 2000-01-01 next falls on 2022-02-01, 328 days, after both, so position 3; the
        // count-up from 2021-03-01 counts 9 days plus the first, 10, alone at position 0 of its
        // list.
        int position; // in its collection after ordering
    } const cases[] = {
        {"a,b",
         2,
         false,
         u"2021",
         u"05",
         u"1",
         {QStringLiteral("a，b"), 3, 2021, 5, 1, 1, D(2021, 5, 1), D(2021, 5, 1), 52},
         1},
        {"moon",
         0,
         true,
         u"2000",
         u"1",
         u"1",
         {QStringLiteral("moon"), 1, 2000, 1, 1, 0, D(2000, 2, 5), D(2022, 2, 1), 328},
         3},
        {"up",
         3,
         false,
         u"2021",
         u"3",
         u"1",
         {QStringLiteral("up"), 10, 2021, 3, 1, 1, D(2021, 3, 1), D(1970, 1, 1), 10},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // The name is typed as key clicks; the comma of "a,b" is filed as a full-width comma,
        // since data lines separate their fields with commas.
        type(c.name);
        dlg.cmbType->setCurrentIndex(c.kind);
        enterDate(c.lunar, QString::fromUtf16(c.y), QString::fromUtf16(c.m), QString::fromUtf16(c.d));
        const int before = redraws;
        dlg.cmdOk->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(redraws, before + 1);

        const auto& list = records.CollectionFor(c.expected.DateType);
        ASSERT_GT(list.Count(), c.position);
        // Keys are positions in the ordered collection, counted from 1.
        EXPECT_EQ(list.KeyAt(c.position), QString::number(c.position + 1));
        const clsInfoDate& r = *list.ItemAt(c.position);
        const clsInfoDate& e = c.expected;
        EXPECT_EQ(r.Tip, e.Tip);
        EXPECT_EQ(r.DateType, e.DateType);
        EXPECT_EQ(std::tuple(r.tYear, r.tMonth, r.tDay, r.isGL),
                  std::tuple(e.tYear, e.tMonth, e.tDay, e.isGL));
        EXPECT_EQ(r.GLDate, e.GLDate);
        // A count-up has no next date to check.
        if (e.DateType != 10) {
            EXPECT_EQ(r.NextGLDate, e.NextGLDate);
        }
        EXPECT_EQ(r.DayCount, e.DayCount);
    }
    EXPECT_TRUE(boxes.boxes.empty());

    // The file holds what the collections hold.
    Records reread(records.dataFilePath(), clock);
    ASSERT_TRUE(reread.LoadData());
    EXPECT_EQ(reread.CountdownItems().Count(), 4);
    ASSERT_EQ(reread.CountUpItems().Count(), 1);
    EXPECT_EQ(reread.CountUpItems().ItemAt(0)->Tip, QStringLiteral("up"));
}

// A pasted name with a tab or terminal escapes is filed as one line of plain text.
TEST_F(EditorTest, ConfirmFilesTheNameWithoutControlCharacters)
{
    open();
    dlg.txtTip->setText(QStringLiteral("a\tb\u001b[31mc\u007f\u0085d"));
    dlg.cmbType->setCurrentIndex(2);
    enterDate(false, QStringLiteral("2021"), QStringLiteral("5"), QStringLiteral("1"));
    dlg.cmdOk->click();
    ASSERT_EQ(records.CountdownItems().Count(), 1);
    // The tab becomes a space; ESC, DEL and U+0085 are dropped while the printable rest of the
    // escape stays.
    EXPECT_EQ(records.CountdownItems().ItemAt(0)->Tip, QStringLiteral("a b[31mcd"));
}

TEST_F(EditorTest, ContinuousAddKeepsKindAndCalendar)
{
    open();
    // With continuous add on, a confirm files the entry and keeps the dialog open, emptied but
    // with kind and calendar kept.
    dlg.chkLX->setChecked(true);
    dlg.cmbType->setCurrentIndex(1);
    dlg.txtTip->setText(QStringLiteral("one"));
    enterDate(true, QStringLiteral("1990"), QStringLiteral("8"), QStringLiteral("15"));
    dlg.cmdOk->click();

    EXPECT_TRUE(dlg.isVisible());
    for (QLineEdit* e : {dlg.txtTip, dlg.txtYear, dlg.txtMonth, dlg.txtDay})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(dlg.lblTip->text().isEmpty());
    EXPECT_FALSE(dlg.DateOK());
    EXPECT_EQ(focus(), dlg.txtTip);
    EXPECT_EQ(dlg.cmbType->currentIndex(), 1);
    EXPECT_TRUE(dlg.opt[1]->isChecked());
    EXPECT_TRUE(dlg.chkLX->isChecked());

    type("two");
    enterDate(true, QStringLiteral("1991"), QStringLiteral("8"), QStringLiteral("15"));
    dlg.cmdOk->click();
    ASSERT_EQ(records.CountdownItems().Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(records.CountdownItems().ItemAt(i)->DateType, 2);
    EXPECT_EQ(redraws, 2);
    dlg.cmdCancel->click();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(EditorTest, TheSameEntryAddedAgainIsOneEntryAndTheEditorSaysSo)
{
    const auto first = addRecord(QStringLiteral("妈妈生日"), 1, 1965, 3, 8, 1);
    BoxWatcher boxes;
    open();
    dlg.cmbType->setCurrentIndex(0);
    dlg.txtTip->setText(QStringLiteral("妈妈生日"));
    enterDate(false, QStringLiteral("1965"), QStringLiteral("3"), QStringLiteral("8"));
    dlg.cmdOk->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("列表里已有同样的项目，没有再添加一次。"));
    EXPECT_EQ(records.CountdownItems().Count(), 1);
    // The one in the list is the one the window selects afterwards.
    EXPECT_EQ(dlg.LastFiled(), first);
}

TEST_F(EditorTest, FailedSaveShowsTheSaveMessageAndKeepsTheRecord)
{
    BoxWatcher boxes;
    // The test creates no folder named missing, so the save fails while the entry is still added
    // in memory.
    Records unsaved(dir.filePath(QStringLiteral("missing/数据.txt")), clock);
    frmAdd add(unsaved, {});
    add.show();
    add.txtTip->setText(QStringLiteral("x"));
    add.txtYear->setText(QStringLiteral("2021"));
    add.txtMonth->setText(QStringLiteral("6"));
    add.txtDay->setText(QStringLiteral("1"));
    add.cmdOk->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("保存数据出错!")));
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(unsaved.CountdownItems().Count(), 1);
    // The dialog closes even though the save failed.
    EXPECT_FALSE(add.isVisible());
}

TEST_F(EditorTest, ModifyMovesACountdownEntryToCountUp)
{
    const auto festival = addRecord(QStringLiteral("中秋节"), 3, 2000, 8, 15, 0);
    addRecord(QStringLiteral("劳动节"), 3, 2000, 5, 1, 1);
    records.RefreshAll();
    // RefreshAll has ordered the two festivals, so the key of 中秋节 is read from where it landed.
    const QString key =
        records.CountdownItems().KeyAt(records.CountdownItems().ItemAt(0) == festival ? 0 : 1);

    // Cancel leaves it as it was.
    modify(0, key, [&] {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("修改节日"));
        // Continuous add is hidden in modify mode.
        EXPECT_FALSE(dlg.chkLX->isVisible());
        EXPECT_EQ(focus(), dlg.txtTip);
        EXPECT_EQ(dlg.txtTip->text(), QStringLiteral("中秋节"));
        EXPECT_EQ(dlg.cmbType->currentIndex(), 2);
        EXPECT_EQ(std::tuple(dlg.txtYear->text(), dlg.txtMonth->text(), dlg.txtDay->text()),
                  std::tuple(QStringLiteral("2000"), QStringLiteral("8"), QStringLiteral("15")));
        EXPECT_TRUE(dlg.opt[1]->isChecked());
        // Lunar 2000-08-15 falls on gregorian 2000-09-12.
        EXPECT_EQ(dlg.lblTip->text(), QStringLiteral("公历：2000年9月12日"));
        EXPECT_TRUE(dlg.DateOK());
        dlg.cmdCancel->click();
    });
    EXPECT_EQ(records.CountdownItems().Count(), 2);
    EXPECT_EQ(redraws, 0);

    modify(0, key, [&] {
        // Index 3 is the count-up kind, which moves the entry to the other collection.
        dlg.cmbType->setCurrentIndex(3);
        dlg.cmdOk->click();
    });
    EXPECT_EQ(records.CountdownItems().Count(), 1);
    EXPECT_FALSE(records.CountdownItems().Contains(festival.get()));
    EXPECT_EQ(festival->DateType, 3); // the old record is replaced, not changed
    ASSERT_EQ(records.CountUpItems().Count(), 1);
    const clsInfoDate& up = *records.CountUpItems().ItemAt(0);
    EXPECT_EQ(up.Tip, QStringLiteral("中秋节"));
    EXPECT_EQ(up.DateType, 10);
    EXPECT_EQ(up.isGL, 0);
    EXPECT_EQ(up.GLDate, D(2000, 9, 12));
    // A count-up counts today too: the days between the two dates plus one.
    EXPECT_EQ(up.DayCount, DayDiff(D(2021, 3, 10), D(2000, 9, 12)) + 1);
    EXPECT_EQ(redraws, 1);

    // The next opening is an add again.
    open();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("添加生日"));
    EXPECT_TRUE(dlg.chkLX->isVisible());
    EXPECT_TRUE(dlg.txtTip->text().isEmpty());
}

TEST_F(EditorTest, ModifyReplacesTheRightRecordAfterADayChangeReKeys)
{
    // From 2021-03-10, soon (03-11) comes first and later (03-20) second.
    const auto soon = addRecord(QStringLiteral("soon"), 1, 2000, 3, 11, 1);
    const auto later = addRecord(QStringLiteral("later"), 1, 2000, 3, 20, 1);
    records.RefreshAll();
    ASSERT_EQ(records.CountdownItems().Item(QStringLiteral("1")), soon);

    modify(1, QStringLiteral("1"), [&] {
        // Two days on, soon's 03-11 has passed, so its next date is 2022-03-11 and it falls behind
        // later; key 1 now names later, though the dialog was opened on key 1 for soon.
        clock.Set(D(2021, 3, 12));
        records.RefreshAll(); // the minute timer behind the dialog
        ASSERT_EQ(records.CountdownItems().Item(QStringLiteral("1")), later);
        dlg.txtTip->setText(QStringLiteral("renamed"));
        dlg.cmdOk->click();
    });
    ASSERT_EQ(records.CountdownItems().Count(), 2);
    EXPECT_TRUE(records.CountdownItems().Contains(later.get()));
    EXPECT_FALSE(records.CountdownItems().Contains(soon.get()));
    EXPECT_EQ(later->Tip, QStringLiteral("later"));
    EXPECT_EQ(records.CountdownItems().ItemAt(1)->Tip, QStringLiteral("renamed"));
    EXPECT_EQ(records.CountdownItems().ItemAt(1)->NextGLDate, D(2022, 3, 11));
}

TEST_F(EditorTest, ModifyOnAKeyThatNamesNoRecordOpensNothing)
{
    addRecord(QStringLiteral("a"), 10, 2000, 1, 1, 1);
    records.RefreshAll();
    // A countdown type with key 1 while the one entry counts up, an empty key, and a key past the
    // end.
    const std::pair<int16_t, QString> missing[] = {
        {0, QStringLiteral("1")}, {10, QString()}, {10, QStringLiteral("2")}};
    for (const auto& [type, key] : missing) {
        bool opened = false;
        QTimer::singleShot(0, &dlg, [&] {
            opened = dlg.isVisible();
            dlg.reject();
        });
        dlg.ShowModify(type, key);
        // Runs the queued check when ShowModify returned without a modal loop, so it sees the
        // dialog still hidden.
        QCoreApplication::processEvents();
        EXPECT_FALSE(opened) << type << " " << key.toStdString();
        EXPECT_FALSE(dlg.IsModifyMode());
    }
    // A failed opening leaves the editor in add mode with the add caption.
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("添加生日"));
}

} // namespace
} // namespace memvela
