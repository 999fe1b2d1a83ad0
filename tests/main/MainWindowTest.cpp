// The main window over a data file, settings and lock in a temporary folder, with a clock the test sets.
#include "common/LocalHttpServer.h"
#include "mock/MockClock.h"
#include "records/GbkText.h"
#include "ui/editor/frmAdd.h"
#include "ui/listview/SysListView32.h"
#include "ui/main/EntryRows.h"
#include "ui/main/frmMain.h"
#include "ui/settings/frmSet.h"
#include "update/ReleaseCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>

namespace memvela {
namespace {

// Dereferences whatever MakeDate returns without a check, so every call here passes a real
// calendar date such as D(2026, 12, 13); it keeps the expected dates in the tests short.
Date D(int y, int m, int d)
{
    return *MakeDate(y, m, d);
}

// Answers the next message box with `button` once it shows, keeping its text.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text = nullptr,
                   std::function<void()> before = {})
{
    // A modal box runs its own event loop and blocks the call that opened it, so the answer has to
    // come from a timer armed beforehand; it checks every 10 ms until a QMessageBox is the active
    // modal widget. It has no parent and deletes itself once it has answered.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // Captures by value, so the button, the text pointer and the callback are copied in; the
    // QString that text points to must still exist when the box appears.
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The timer stops before the callback runs and before the click, so a second timeout
        // during the nested event loop cannot answer the same box twice.
        poll->stop();
        poll->deleteLater();
        if (text)
            *text = box->text();
        // Runs while the box is still open. Callers use it to change things the window is waiting
        // on, such as turning the clock, to read what is drawn behind the box, or to arm the
        // answer for a box that follows this one.
        if (before)
            before();
        // Clicking the button closes the box, and the blocked exec returns that button to the code
        // that asked.
        box->button(button)->click();
    });
    poll->start();
}

// Each test gets its own fixture, so the temporary folder is new every time and the clock starts
// at 2026-12-13. No data, settings or lock file carries over from one test to the next.
class MainWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MockClock clock{D(2026, 12, 13)};

    // The data file's name is not ASCII, so every save and load also goes through the encoding of
    // file names.
    QString dataPath() const { return dir.filePath(QStringLiteral("数据.txt")); }
    QString settingsPath() const { return dir.filePath(QStringLiteral("settings.ini")); }

    // A loopback port that nothing is expected to serve, so the release check reaches no outside
    // server. A test may set its own URL before makeWindow, as the release test does with a local
    // server.
    QString releaseUrl = QStringLiteral("http://127.0.0.1:1/");

    // Builds the window without loading it, so a test can call Load itself and look at the refusal
    // when another window holds the lock.
    std::unique_ptr<frmMain> makeWindow()
    {
        frmMain::Options options;
        options.dataFilePath = dataPath();
        options.settingsPath = settingsPath();
        options.lockFilePath = dir.filePath(QStringLiteral("Memvela.lock"));
        options.clock = &clock;
        options.releaseUrl = releaseUrl;
        // The tests close windows and keep running, so closing one must not end the application.
        options.quitOnClose = false;
        return std::make_unique<frmMain>(options);
    }

    // Uses EXPECT rather than ASSERT, so a failed Load still hands the window back and the test
    // goes on to check what it shows.
    std::unique_ptr<frmMain> start()
    {
        auto window = makeWindow();
        EXPECT_TRUE(window->Load());
        return window;
    }

    // Writes the text encoded by GbkText. Callers end every record with CR LF themselves, because
    // dataLines expects those line ends when it reads the file back.
    void writeData(const QString& text)
    {
        QFile f(dataPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GbkText().Encode(text));
    }

    // Reads the file back as the program saved it. Splitting on CR LF leaves one empty piece after
    // the last line end; that piece is checked and dropped, so only the records are returned.
    QStringList dataLines()
    {
        QFile f(dataPath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = GbkText().Decode(f.readAll());
        QStringList lines = text.split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.takeLast(), QString()); // every line ends with CR LF
        return lines;
    }

    // Keys go into the "设置/" group of the settings file the window reads. The QSettings object
    // writes to disk when it is destroyed at the end of this call, so the value is there before
    // the next start.
    void setSetting(const QString& key, const QString& value)
    {
        QSettings s(settingsPath(), QSettings::IniFormat);
        s.setValue(QStringLiteral("设置/") + key, value);
    }

    // Selects rows as ctrl-clicks would.
    static void select(frmMain& w, std::initializer_list<int> rows)
    {
        // Select together with Rows adds whole rows to the current selection and keeps what was
        // selected. Callers that need only these rows call clearSelection first.
        QTreeView* list = w.lv().listView();
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Reads one logical column for every row. Column 0 holds the key, 1 the name and date, 2 the
    // day text and 3 the age, as the tests below read them.
    static QStringList rows(frmMain& w, int column)
    {
        QStringList texts;
        for (int i = 0; i < w.lv().ItemCount(); ++i)
            texts << w.lv().GetItemText(i, column);
        return texts;
    }
};

// With no data file yet, the first Load seeds the festivals, works out their next dates from the
// clock and saves them. The last field of each line is the next date after 2026-12-13, and the
// lines are ordered by how many days away that date is.
TEST_F(MainWindowTest, FirstStartSeedsRefreshesAndSavesTheFile)
{
    auto w = start();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Memvela V1.0"));
    EXPECT_EQ(w->cmbType->currentIndex(), 0);
    // Fourteen festivals, fresh next dates, by ascending day count.
    EXPECT_EQ(dataLines(), (QStringList{
                               QStringLiteral("3,元旦,2000,1,1,1,2000-1-1,2027-1-1"),
                               QStringLiteral("3,除夕,-1,12,29,0,2000-2-4,2027-2-5"),
                               QStringLiteral("3,春节,2000,1,1,0,2000-2-5,2027-2-6"),
                               QStringLiteral("3,情人节,2000,2,14,1,2000-2-14,2027-2-14"),
                               QStringLiteral("3,元宵节,2000,1,15,0,2000-2-19,2027-2-20"),
                               QStringLiteral("3,清明节,-2,4,5,1,2000-4-4,2027-4-5"),
                               QStringLiteral("3,劳动节,2000,5,1,1,2000-5-1,2027-5-1"),
                               QStringLiteral("3,母亲节,-120,5,11,1,2000-5-14,2027-5-9"),
                               QStringLiteral("3,端午节,2000,5,5,0,2000-6-6,2027-6-9"),
                               QStringLiteral("3,父亲节,-130,6,18,1,2000-6-18,2027-6-20"),
                               QStringLiteral("3,七夕,2000,7,7,0,2000-8-6,2027-8-8"),
                               QStringLiteral("3,中秋节,2000,8,15,0,2000-9-12,2027-9-15"),
                               QStringLiteral("3,国庆节,2000,10,1,1,2000-10-1,2027-10-1"),
                               QStringLiteral("3,重阳节,2000,9,9,0,2000-10-6,2027-10-8"),
                           }));
    EXPECT_EQ(rows(*w, 0),
              (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"}));
    EXPECT_EQ(rows(*w, 1).first(), QStringLiteral("元旦 2027-1-1"));
    // From 2026-12-13 to 2027-1-1: 18 days to the end of December plus 1, so 19 days.
    EXPECT_EQ(rows(*w, 2).first(), QStringLiteral("19天"));
    w->cmbType->setCurrentIndex(1);
    w->cmbType_Click();
    // Every seeded line is of kind 3, so the count-up view (filter index 1) starts empty.
    EXPECT_EQ(w->lv().ItemCount(), 0); // no count-up entry a new user would have to explain
}

TEST_F(MainWindowTest, DayTextsMarkTodayTomorrowAndTheDayAfter)
{
    // 2 月 30 日 does not exist, and its row shows −5 days. That is the stored next date 2026-12-8,
    // five days before the clock's 2026-12-13, kept as it was. The kind-10 lines are count-up
    // entries.
    writeData(QStringLiteral("1,今天,2000,12,13,1,2000-12-13,2000-1-1\r\n"
                             "1,明天,2000,12,14,1,2000-12-14,2000-1-1\r\n"
                             "1,后天,2000,12,15,1,2000-12-15,2000-1-1\r\n"
                             "1,三天,2000,12,16,1,2000-12-16,2000-1-1\r\n"
                             "2,无此日,2001,2,30,1,2001-2-1,2026-12-8\r\n"
                             "10,当天,2026,12,13,1,2026-12-13,2026-12-13\r\n"
                             "10,明日起,2026,12,14,1,2026-12-14,2026-12-14\r\n"
                             "10,将来,2026,12,20,1,2026-12-20,2026-12-20\r\n"));
    auto w = start();
    // Rows are ordered by day count: −5, then 0, 1 and 2 days with their marks, then a plain "3天".
    EXPECT_EQ(rows(*w, 2), (QStringList{"-5天", "★今天★", "【明天】", "〖后天〗", "3天"}));
    EXPECT_EQ(rows(*w, 1)[1], QStringLiteral("今天 2026-12-13"));
    w->cmbType->setCurrentIndex(1);
    w->cmbType_Click();
    // Count-up rows never carry the marks.
    EXPECT_EQ(rows(*w, 2), (QStringList{"-6天", "0天", "1天"}));
    EXPECT_EQ(rows(*w, 1), (QStringList{"将来", "明日起", "当天"}));
}

TEST_F(MainWindowTest, EachFilterShowsItsKind)
{
    writeData(QStringLiteral("1,生日,2000,12,20,1,2000-12-20,2000-1-1\r\n"
                             "2,纪念,2000,12,21,1,2000-12-21,2000-1-1\r\n"
                             "3,节日,2000,12,22,1,2000-12-22,2000-1-1\r\n"
                             "7,其他,2000,12,23,1,2000-12-23,2000-1-1\r\n"
                             "10,正数,2020,1,1,1,2020-1-1,2020-1-1\r\n"));
    auto w = start();
    // Maps each filter index to the ShowType it sets and the names it should list. Kind 7 shows
    // only under index 0, which lists every countdown kind together.
    const struct {
        int index, showType;
        QStringList names;
    } views[] = {
        {0, 0, {"生日 2026-12-20", "纪念 2026-12-21", "节日 2026-12-22", "其他 2026-12-23"}},
        {1, 10, {"正数"}},
        {2, 1, {"生日 2026-12-20"}},
        {3, 2, {"纪念 2026-12-21"}},
        {4, 3, {"节日 2026-12-22"}},
    };
    for (const auto& v : views) {
        w->cmbType->setCurrentIndex(v.index);
        w->cmbType_Click();
        EXPECT_EQ(w->ShowType(), v.showType);
        EXPECT_EQ(rows(*w, 1), v.names) << v.index;
    }
}

// C is of kind 2, so the birthday filter lists A, B, D and E, and rows 0, 2 and 3 are A, D and E.
TEST_F(MainWindowTest, DeletesExactlyTheSelectedRowsEvenWhenTheDayTurnsDuringTheQuestion)
{
    writeData(QStringLiteral("1,A,2000,12,14,1,2000-12-14,2000-1-1\r\n"
                             "1,B,2000,12,15,1,2000-12-15,2000-1-1\r\n"
                             "2,C,2000,12,16,1,2000-12-16,2000-1-1\r\n"
                             "1,D,2000,12,17,1,2000-12-17,2000-1-1\r\n"
                             "1,E,2000,12,18,1,2000-12-18,2000-1-1\r\n"
                             "10,F,2020,1,1,1,2020-1-1,2020-1-1\r\n"));
    auto w = start();
    w->cmbType->setCurrentIndex(2); // birthdays: A B D E
    w->cmbType_Click();
    select(*w, {0, 2, 3}); // A, D, E

    // While the question is open the day turns: A passes and every key changes.
    QString question;
    // Turning the clock to 12-15 while the question is open moves A's next date (12-14) into 2027
    // and renumbers every key. The delete must still remove A, D and E by entry, not by row or
    // key.
    AnswerNextBox(QMessageBox::Yes, &question, [&] {
        clock.Set(D(2026, 12, 15));
        w->timAutoUpdate_Timer();
    });
    // Blocks inside the question's exec until the armed timer clicks Yes.
    w->cmdDel_Click();
    // The question names the selected entries in row order, separated by "、".
    EXPECT_EQ(question, QStringLiteral("确认删除选中的 3 个项目（A、D、E）?"));
    EXPECT_EQ(rows(*w, 1), (QStringList{"B 2026-12-15"}));
    // The file keeps B and C with next dates brought up to 12-15 and 12-16 by the refresh, and the
    // count-up entry F is unchanged. A is gone even though the refresh moved it.
    EXPECT_EQ(dataLines(),
              (QStringList{"1,B,2000,12,15,1,2000-12-15,2026-12-15", "2,C,2000,12,16,1,2000-12-16,2026-12-16",
                           "10,F,2020,1,1,1,2020-1-1,2020-1-1"}));
}

// No answer is armed before this first call. If it asked anything, the box would stay open and the
// test would hang, so returning here shows that no question was asked.
TEST_F(MainWindowTest, DeleteAnsweredNoOrWithNothingSelectedChangesNothing)
{
    auto w = start();
    const QStringList before = dataLines();
    w->cmdDel_Click(); // nothing selected: no question at all
    select(*w, {1});
    AnswerNextBox(QMessageBox::No);
    w->cmdDel_Click();
    // The fourteen seeded festivals are all still there.
    EXPECT_EQ(w->records().CountdownItems().Count(), 14);
    EXPECT_EQ(dataLines(), before);
}

// The question names what goes and defaults to 否; the selection moves to the row after the deleted
// ones; 撤销 in the notice, or Ctrl+Z, files the entries again, in the file too.
TEST_F(MainWindowTest, ADeleteNamesItsEntriesAndCanBeTakenBack)
{
    writeData(QStringLiteral("1,A,2000,12,14,1,2000-12-14,2000-1-1\r\n"
                             "1,B,2000,12,15,1,2000-12-15,2000-1-1\r\n"
                             "1,C,2000,12,16,1,2000-12-16,2000-1-1\r\n"
                             "1,D,2000,12,17,1,2000-12-17,2000-1-1\r\n"
                             "1,E,2000,12,18,1,2000-12-18,2000-1-1\r\n"));
    auto w = start();
    w->show();
    w->activateWindow();
    // Ctrl+Z is the window's shortcut, so the window has to be active before the key presses reach
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const QStringList lines = dataLines();
    QTreeView* list = w->lv().listView();
    // Maps each selected row to its entry through the key in column 0 and returns the sorted
    // names, so the check does not depend on selection order.
    const auto selected = [&] {
        QStringList names;
        for (const QModelIndex& i : list->selectionModel()->selectedRows())
            names << w->records().CountdownItems().Item(w->lv().GetItemText(i.row(), 0))->Tip;
        names.sort();
        return names;
    };
    // Emitting linkActivated with "undo" does what a click on the notice's link does.
    const auto link = [&] { emit w->lblNotice->linkActivated(QStringLiteral("undo")); };
    const auto ctrlZ = [&] {
        // The question box took the activation; the shortcut belongs to the window.
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    };
    // Each case gives the rows to delete, the expected question and notice, the names selected
    // afterwards and the way to undo. After deleting B the selection moves to C; after B and C, to
    // D; after A, B, D and E, to C, the only row left; after E, the last row, to D.
    struct Case {
        std::initializer_list<int> rows;
        QString question, notice;
        QStringList selectedAfter;
        std::function<void()> undo;
    } const cases[] = {
        {{1}, "确认删除“B”?", "已删除“B” 撤销", {"C"}, link},
        {{1, 2}, "确认删除选中的 2 个项目（B、C）?", "已删除 2 个项目（B、C） 撤销", {"D"}, ctrlZ},
        {{0, 1, 3, 4},
         "确认删除选中的 4 个项目（A、B、D 等）?",
         "已删除 4 个项目（A、B、D 等） 撤销",
         {"C"},
         ctrlZ},
        {{4}, "确认删除“E”?", "已删除“E” 撤销", {"D"}, link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question.toStdString());
        list->clearSelection();
        select(*w, c.rows);
        // The default button answers a hasty Enter: nothing goes.
        QString question;
        // This poll answers with Return, not with a named button, so the question's default button
        // decides. The unchanged file checked right after shows that the default is No.
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [&question, poll] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                poll->deleteLater();
                poll->stop();
                question = box->text();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        poll->start();
        w->cmdDel_Click();
        EXPECT_EQ(question, c.question);
        EXPECT_EQ(dataLines(), lines);

        AnswerNextBox(QMessageBox::Yes);
        w->cmdDel_Click();
        // All five entries are countdown rows, so the count drops by the number of rows deleted.
        EXPECT_EQ(w->lv().ItemCount(), 5 - int(c.rows.size()));
        EXPECT_EQ(selected(), c.selectedAfter);
        EXPECT_TRUE(w->lblNotice->isVisible());
        // The notice is HTML with a link, so only its plain text is compared.
        EXPECT_EQ(QTextDocumentFragment::fromHtml(w->lblNotice->text()).toPlainText(), c.notice);
        ASSERT_TRUE(w->CanUndoDelete());
        // Undo is done either by the link or by Ctrl+Z. Either way the offer ends, the notice
        // hides and the file is as it was before the delete.
        c.undo();
        EXPECT_FALSE(w->CanUndoDelete());
        EXPECT_FALSE(w->lblNotice->isVisible());
        EXPECT_EQ(dataLines(), lines);
        EXPECT_EQ(rows(*w, 1), (QStringList{"A 2026-12-14", "B 2026-12-15", "C 2026-12-16", "D 2026-12-17",
                                            "E 2026-12-18"}));
        // The entries that came back are selected again.
        EXPECT_EQ(selected().size(), qsizetype(c.rows.size())); // the entries that came back
        // A second Ctrl+Z finds nothing to undo and leaves the file as it is.
        ctrlZ();                                                // nothing left to undo
        EXPECT_EQ(dataLines(), lines);
    }

    // Another notice ends the offer.
    list->clearSelection();
    select(*w, {0});
    AnswerNextBox(QMessageBox::Yes);
    w->cmdDel_Click();
    // A different notice replaces the delete notice and ends the undo offer, so the Ctrl+Z after
    // it brings nothing back and 4 rows stay.
    w->ShowNotice(QStringLiteral("别的消息"));
    EXPECT_FALSE(w->CanUndoDelete());
    ctrlZ();
    EXPECT_EQ(w->lv().ItemCount(), 4);
}

// At the usual desktop font the designed faces and places stay; a larger one grows the window, the list
// and the editor with it, the buttons keeping their text whole.
TEST_F(MainWindowTest, ALargerDesktopFontGrowsTheWindowAndTheEditor)
{
    const QFont usual = QApplication::font();
    // The designed sizes below hold only at a desktop font of 10 points or less.
    ASSERT_LE(usual.pointSizeF(), 10.0);
    struct Look {
        int windowPoints, listPoints;
        QSize add, editor, minimum;
    };
    // Starts a new window at the current application font without showing it, records the window
    // and list point sizes, the add button and the minimum size, then opens the editor with
    // Insert. The poll records the editor's size and closes it.
    const auto look = [&] {
        auto w = start();
        Look l{w->font().pointSize(),
               w->lv().listView()->font().pointSize(),
               w->cmdAdd->size(),
               {},
               w->minimumSize()};
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [&l, poll] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                poll->deleteLater();
                poll->stop();
                l.editor = dialog->size();
                dialog->close();
            }
        });
        poll->start();
        QTest::keyClick(w->lv().listView(), Qt::Key_Insert);
        return l;
    };
    const Look designed = look();
    EXPECT_EQ(designed.windowPoints, 9);
    EXPECT_EQ(designed.listPoints, 12);
    EXPECT_EQ(designed.add, QSize(25, 17));
    EXPECT_EQ(designed.editor, QSize(326, 180));

    QFont large = usual;
    large.setPointSize(13);
    // Each grown figure is the designed one times 1.3, rounded: 12×1.3 = 15.6 → 16, 25×17 → 33×22,
    // and 326×180 → 424×234.
    QApplication::setFont(large);
    const Look grown = look();
    // The usual font is set back straight after measuring, so later tests in the same application
    // run at the usual size.
    QApplication::setFont(usual);
    EXPECT_EQ(grown.windowPoints, 12); // 9 x 1.3
    EXPECT_EQ(grown.listPoints, 16);
    EXPECT_EQ(grown.add, QSize(33, 22));
    EXPECT_EQ(grown.editor, QSize(424, 234));
    EXPECT_GT(grown.minimum.height(), designed.minimum.height());
}

// At the first-start size a long name gives way to its date, and the day column keeps its width.
TEST_F(MainWindowTest, AtTheFirstStartSizeALongNameGivesWayToItsDate)
{
    // A 40-character name that cannot fit in the name column at the first-start size.
    const QString name = QString(40, QChar(u'名'));
    writeData(QStringLiteral("1,") + name +
              QStringLiteral(",2000,12,20,1,2000-12-20,2000-1-1\r\n"
                             "1,妈妈生日,2000,12,21,1,2000-12-21,2000-1-1\r\n"));
    auto w = start();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QTreeView* list = w->lv().listView();
    EXPECT_EQ(w->lv().ColumnWidth(2), w->DayColumnWidth());
    const QFontMetrics metrics(list->font());
    // The text's room is the column width less the style's focus-frame margin plus one pixel on
    // each side.
    const int room =
        w->lv().ColumnWidth(1) - 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const QString dates[] = {QStringLiteral(" 2026-12-20"), QStringLiteral(" 2026-12-21")};
    for (int row = 0; row < 2; ++row) {
        const QString text = w->lv().GetItemText(row, 1);
        // KeptTail is how many trailing characters must stay visible. It must cover the date, 11
        // characters including the space.
        const int kept = w->listRows().KeptTail(row, 1);
        EXPECT_EQ(text.right(kept), dates[row]);
        // Elides the front of the text and keeps that tail, so the shown text ends with the date
        // and still fits the room.
        const QString shown = SysListView32::ElideKeepingTail(text, kept, metrics, room);
        EXPECT_TRUE(shown.endsWith(dates[row])) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), room) << shown.toStdString();
    }
}

// What a screen reader finds: every command named in words, the list named, its key column hidden.
TEST_F(MainWindowTest, ControlsHaveNamesAScreenReaderCanSay)
{
    auto w = start();
    const std::pair<QWidget*, const char*> named[] = {{w->cmdAdd, "添加"},
                                                      {w->cmdDel, "删除"},
                                                      {w->chkDing, "钉在桌面"},
                                                      {w->cmdSet, "设置"},
                                                      {w->lv().listView(), "日子列表"}};
    for (const auto& [widget, name] : named)
        EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(name));
    EXPECT_FALSE(w->cmbType->accessibleName().isEmpty());
    QTreeView* list = w->lv().listView();
    // The key has no column in the view, where it would be read out; the program still reads it.
    EXPECT_EQ(w->lv().ViewColumn(0), -1);
    EXPECT_EQ(list->model()->columnCount(), 3);
    EXPECT_EQ(w->lv().GetItemText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(
        list->model()->headerData(w->lv().ViewColumn(1), Qt::Horizontal, Qt::AccessibleTextRole).toString(),
        QStringLiteral("名称和日期"));
}

TEST_F(MainWindowTest, AFailedSaveOnDeleteShowsTheListWithoutTheRowsBehindItsMessage)
{
    writeData(QStringLiteral("1,A,2000,12,14,1,2000-12-14,2000-1-1\r\n"
                             "3,F,2000,12,15,1,2000-12-15,2000-1-1\r\n"
                             "1,B,2000,12,16,1,2000-12-16,2000-1-1\r\n"));
    auto w = start();
    w->cmbType->setCurrentIndex(2); // birthdays: A B
    w->cmbType_Click();
    select(*w, {0});
    // The save cannot replace a folder.
    ASSERT_TRUE(QFile::remove(dataPath()));
    ASSERT_TRUE(QDir().mkdir(dataPath()));
    QString error;
    QStringList behind;
    // The error box's answer is armed inside the question's callback, before Yes is clicked, so it
    // is already polling when the error box opens. Its own callback records the rows drawn behind
    // that box.
    AnswerNextBox(QMessageBox::Yes, nullptr,
                  [&] { AnswerNextBox(QMessageBox::Ok, &error, [&] { behind = rows(*w, 1); }); });
    w->cmdDel_Click();
    // Waits up to 5 s for the error box to have been answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 5000));
    EXPECT_TRUE(error.startsWith(QStringLiteral("保存数据出错!"))) << error.toStdString();
    // Behind the error, the list already lacks A; the deleted row is not drawn there while the
    // save fails.
    EXPECT_EQ(behind, (QStringList{"B 2026-12-16"}));
    EXPECT_EQ(rows(*w, 1), (QStringList{"B 2026-12-16"}));
}

// Every refresh that re-keys the rows draws them again before a failed save's message shows: behind the
// message, the festival view shows festivals.
TEST_F(MainWindowTest, AFailedSaveAfterARefreshShowsTheListDrawnAgainBehindItsMessage)
{
    const struct {
        const char* path;
        std::function<void(frmMain&)> act;
    } cases[] = {
        {"minute tick", [](frmMain& w) { w.timAutoUpdate_Timer(); }},
        {"settings applied", [](frmMain& w) { w.ApplySettings(); }},
    };
    // Each case builds its own window. It is destroyed at the end of the loop body, which frees
    // the lock for the next start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Removes the folder the previous case left at the data path. On the first pass nothing is
        // there yet.
        QDir(dataPath()).removeRecursively();
        clock.Set(D(2026, 12, 13));
        writeData(QStringLiteral("1,B,2000,12,14,1,2000-12-14,2000-1-1\r\n"
                                 "3,F,2000,12,16,1,2000-12-16,2000-1-1\r\n"
                                 "3,G,2000,12,20,1,2000-12-20,2000-1-1\r\n"));
        auto w = start();
        w->cmbType->setCurrentIndex(4); // festivals: F G
        w->cmbType_Click();
        ASSERT_EQ(rows(*w, 1), (QStringList{"F 2026-12-16", "G 2026-12-20"}));
        // The save cannot replace a folder; the day turns, and B's next date moves behind the others.
        ASSERT_TRUE(QFile::remove(dataPath()));
        ASSERT_TRUE(QDir().mkdir(dataPath()));
        // On 12-15, B's next date (12-14) moves to 2027-12-14. The keys go from B=1, F=2, G=3 to
        // F=1, G=2, B=3, so the festival rows must show keys 1 and 2.
        clock.Set(D(2026, 12, 15));
        QString error;
        QStringList behind;
        AnswerNextBox(QMessageBox::Ok, &error, [&] { behind = rows(*w, 1); });
        c.act(*w);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 5000));
        EXPECT_TRUE(error.startsWith(QStringLiteral("保存数据出错!"))) << error.toStdString();
        // The rows behind the message are still F and G, drawn again with their new keys, not rows
        // left over from the old numbering.
        EXPECT_EQ(behind, (QStringList{"F 2026-12-16", "G 2026-12-20"}));
        EXPECT_EQ(rows(*w, 0), (QStringList{"1", "2"}));
    }
}

TEST_F(MainWindowTest, TheMinuteTickRefreshesOnlyWhenTheDateChanged)
{
    writeData(QStringLiteral("3,节,2000,12,14,1,2000-12-14,2000-1-1\r\n"));
    auto w = start();
    EXPECT_EQ(rows(*w, 2), QStringList{"【明天】"});
    // Same date as the last refresh: LastRefreshDate stays put, and nothing is worked out again.
    w->timAutoUpdate_Timer(); // same day: nothing
    EXPECT_EQ(w->records().LastRefreshDate, D(2026, 12, 13));

    clock.Set(D(2026, 12, 14));
    w->timAutoUpdate_Timer();
    EXPECT_EQ(rows(*w, 2), QStringList{"★今天★"});
    clock.Set(D(2026, 12, 15));
    w->timAutoUpdate_Timer();
    // One day after the festival, its next date moves a year on, and that date is saved too.
    EXPECT_EQ(rows(*w, 1), QStringList{"节 2027-12-14"});
    EXPECT_EQ(dataLines(), QStringList{"3,节,2000,12,14,1,2000-12-14,2027-12-14"});

    // The clock set back a day refreshes too: the next date, now a year ahead, is found again.
    clock.Set(D(2026, 12, 14));
    w->timAutoUpdate_Timer();
    EXPECT_EQ(w->records().LastRefreshDate, D(2026, 12, 14));
    EXPECT_EQ(rows(*w, 2), QStringList{"★今天★"});
}

TEST_F(MainWindowTest, PlacementIsBoundedToTheScreen)
{
    // The stored place is in twips, 15 to a pixel here, so pixel positions are twips / 15. Top 150
    // gives 10 px.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The left position the window takes when the stored one is refused, in twips, worked out from
    // the screen width.
    const int defaultLeft = int(std::nearbyint(screen.width() * 15 - 1.3 * 4395));
    const struct {
        QString left;
        // "-100" is kept and the frame is then moved to 0. "-101" and a left edge too far to the
        // right are refused and give the default. "300" gives 20 px.
        int expectedLeftTwips;
    } cases[] = {
        {"-100", 0}, // kept, then fitted: the frame starts on the screen
        {"-101", defaultLeft},
        {QString::number(screen.width() * 15 - 4395 / 2 + 15), defaultLeft},
        {"300", 300},
    };
    for (const auto& c : cases) {
        setSetting("Left", c.left);
        setSetting("Top", "150");
        auto w = start();
        // A tolerance of 0.51 allows for rounding from twips to whole pixels.
        EXPECT_NEAR(w->pos().x(), c.expectedLeftTwips / 15.0, 0.51) << c.left.toStdString();
        EXPECT_EQ(w->pos().y(), 10);
    }
}

TEST_F(MainWindowTest, AStoredSizeOfNoPixelsGivesTheSmallestUsableWindow)
{
    // The smallest size the window allows, whatever the settings hold.
    const QSize smallest = frmMain::MinimumSize();
    EXPECT_GE(smallest.width(), 200);
    EXPECT_GE(smallest.height(), 100);
    const struct {
        const char *width, *height;
        QSize expected;
    } cases[] = {
        {"wide", "3000", QSize(smallest.width(), 200)},
        {"7", "abc", smallest},
        {"-500", "-500", smallest},
        {"4800", "0", QSize(320, smallest.height())},
    };
    for (const auto& c : cases) {
        setSetting("Width", c.width);
        setSetting("Height", c.height);
        auto w = start();
        EXPECT_EQ(w->size(), c.expected) << c.width << " x " << c.height;
        // Resizing by hand to 1×1 is clamped to the same smallest size.
        w->resize(1, 1); // nor by hand
        EXPECT_EQ(w->size(), smallest);
    }
}

TEST_F(MainWindowTest, ARestoredWindowFitsTheAvailableArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The cases give pixels; the settings take twips, so each value is multiplied by 15.
    const int twips = 15;
    const struct {
        const char* name;
        int left, top, width, height; // pixels
        bool shrinks;
    } cases[] = {
        {"twice the screen", 0, 0, area.width() * 2, area.height() * 2, true},
        {"footer below the bottom", 20, area.height() / 2, 300, area.height() - 40, false},
        {"right edge past the screen", area.width() - 200, 30, 320, 360, false},
        {"title bar above the screen", 30, -6, 320, 360, false},
        {"left edge past the screen", -6, 30, 320, 360, false},
    };
    for (const auto& c : cases) {
        setSetting("Left", QString::number(c.left * twips));
        setSetting("Top", QString::number(c.top * twips));
        setSetting("Width", QString::number(c.width * twips));
        setSetting("Height", QString::number(c.height * twips));
        auto w = start();
        const QRect frame = w->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << c.name << ": " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height();
        // Only the window twice the screen's size may shrink. The others must keep their stored
        // size and be moved inside the available area.
        if (!c.shrinks) { // moved, not shrunk
            EXPECT_EQ(w->size(), QSize(c.width, c.height)) << c.name;
        }
    }
}

TEST_F(MainWindowTest, LayoutKeepsTheDayColumnAndTheFilterAtTheRightEdge)
{
    auto w = start();
    w->show();
    w->resize(500, 400);
    EXPECT_EQ(w->lv().ColumnWidth(2), w->DayColumnWidth());
    // The day column keeps its fixed width, and the name column takes the rest of the 500 pixels
    // less 25.
    EXPECT_EQ(w->lv().ColumnWidth(1), 500 - w->DayColumnWidth() - 25);
    EXPECT_EQ(w->cmbType->geometry().right() + 1, 500);
    // The footer is its designed 17 pixels, or as high as its text with the descenders ("Powered by").
    const int footer = w->lblTip->height();
    EXPECT_GE(footer, std::max(17, w->lblTip->fontMetrics().height() + 2));
    EXPECT_EQ(w->lblTip->geometry(), QRect(0, 400 - footer, 500, footer));
    // The list fills from y = 24 down to the footer: 400 − 24 − footer pixels high.
    EXPECT_EQ(w->pLV->geometry(), QRect(0, 24, 500, 400 - 24 - footer));
}

TEST_F(MainWindowTest, ViewPinAndPlacementComeBackAtTheNextStart)
{
    {
        auto w = start();
        w->cmbType->setCurrentIndex(3);
        w->cmbType_Click();
        w->chkDing->click();
        w->move(40, 50);
        w->resize(320, 360);
        w->close();
    }
    QSettings s(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(s.value("设置/chkDing").toString(), "1");
    // Positions are saved in twips: 40 px × 15 = 600, and 320 px × 15 = 4800.
    EXPECT_EQ(s.value("设置/Left").toString(), "600");
    EXPECT_EQ(s.value("设置/Width").toString(), "4800");

    auto w = start();
    EXPECT_EQ(w->cmbType->currentIndex(), 3);
    // Filter index 3 comes back and sets ShowType 2, as in the filter mapping above.
    EXPECT_EQ(w->ShowType(), 2);
    EXPECT_TRUE(w->chkDing->isChecked());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnBottomHint);
    EXPECT_EQ(w->size(), QSize(320, 360));
    w->chkDing->click();
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("设置/chkDing").toString(), "0");
}

// Under Qt's native Wayland platform only (the Wayland session test runs it there; elsewhere skipped):
// the desktop keeps no window below the others and tells none where it is.
TEST_F(MainWindowTest, NativeWaylandDisablesThePinAndKeepsTheStoredPlace)
{
    // The test runs only under Qt's native Wayland platform.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        GTEST_SKIP() << "needs Qt's native Wayland platform";
    setSetting(QStringLiteral("Left"), QStringLiteral("3000"));
    setSetting(QStringLiteral("Top"), QStringLiteral("2400"));
    setSetting(QStringLiteral("chkDing"), QStringLiteral("1"));
    {
        auto w = start();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_FALSE(w->chkDing->isEnabled());
        EXPECT_FALSE(w->chkDing->isChecked());
        EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnBottomHint);
        EXPECT_TRUE(w->chkDing->toolTip().contains(QStringLiteral("Wayland")))
            << w->chkDing->toolTip().toStdString();
        w->resize(320, 360);
        w->close();
    }
    const QSettings s(settingsPath(), QSettings::IniFormat);
    // The stored place and the stored pin stay as they were. Only the size, 320 px = 4800 twips,
    // is written back.
    EXPECT_EQ(s.value("设置/Left").toString(), "3000");
    EXPECT_EQ(s.value("设置/Top").toString(), "2400");
    EXPECT_EQ(s.value("设置/chkDing").toString(), "1");
    EXPECT_EQ(s.value("设置/Width").toString(), "4800");
}

TEST_F(MainWindowTest, AnInvalidStoredViewLeavesTheListEmpty)
{
    // An index beyond the filters and a non-number both give an empty list with ShowType 0.
    for (const char* stored : {"9", "x"}) {
        setSetting("cmbType", stored);
        auto w = start();
        EXPECT_EQ(w->lv().ItemCount(), 0) << stored;
        EXPECT_EQ(w->ShowType(), 0);
    }
}

TEST_F(MainWindowTest, ASecondInstanceIsRefused)
{
    // The first window holds the lock from its Load on.
    auto first = start();
    auto second = makeWindow();
    QString message;
    QRect box;
    AnswerNextBox(QMessageBox::Ok, &message,
                  [&] { box = QApplication::activeModalWidget()->frameGeometry(); });
    EXPECT_FALSE(second->Load());
    EXPECT_EQ(message, QStringLiteral("已经有一个Memvela在运行了~~~"));
    // No running window on the screen: the box is in the middle of it, not in a corner.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // With no running window shown, the box is centred on the available area, within 2 pixels.
    EXPECT_LE((box.center() - area.center()).manhattanLength(), 2);
    EXPECT_EQ(first->lv().ItemCount(), 14);
    // The running window was asked for: it shows up, though it had never been shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->isVisible(); }, 5000));
    first.reset();
    // Destroying the first window releases the lock. The temporary window made here is destroyed
    // at the end of the statement.
    EXPECT_TRUE(makeWindow()->Load()); // the lock goes with the first instance
}

TEST_F(MainWindowTest, ASecondStartSaysSoOverTheRunningWindow)
{
    auto first = start();
    first->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        QPoint at;
        // The second case puts the running window against the top-right corner, where a box
        // centred on it would stick out of the screen. There it must still overlap the window and
        // stay whole on the screen.
        bool centred; // else too close to the edge for that: over the window, whole on the screen
    } cases[] = {{QPoint(200, 150), true}, {QPoint(area.right() - first->width() + 1, area.top()), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.x());
        first->move(c.at);
        // Lets the move take effect before the geometry is read.
        QCoreApplication::processEvents();
        QRect box;
        AnswerNextBox(QMessageBox::Ok, nullptr,
                      [&] { box = QApplication::activeModalWidget()->frameGeometry(); });
        // Each refused window is a temporary, so none is left over after its Load.
        EXPECT_FALSE(makeWindow()->Load());
        const QRect running = first->frameGeometry();
        EXPECT_TRUE(area.contains(box));
        EXPECT_TRUE(box.intersects(running));
        if (c.centred)
            EXPECT_LE((box.center() - running.center()).manhattanLength(), 2);
    }
}

TEST_F(MainWindowTest, ASecondStartBringsAMinimisedPinnedWindowAboveTheOthersUntilFocusMovesOn)
{
    setSetting("chkDing", "1");
    auto first = start();
    first->show();
    first->showMinimized();
    QWindow* window = first->windowHandle();
    ASSERT_NE(window, nullptr);
    // The stored pin is in force from the start: the window stays below the others.
    ASSERT_TRUE(window->flags().testFlag(Qt::WindowStaysOnBottomHint));

    AnswerNextBox(QMessageBox::Ok);
    EXPECT_FALSE(makeWindow()->Load());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first->isMinimized(); }, 5000));
    EXPECT_TRUE(first->isVisible());
    // The second start brings the window up and drops the stay-below flag, yet the pin itself
    // stays checked.
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowStaysOnBottomHint));
    EXPECT_TRUE(first->chkDing->isChecked()); // still pinned, only lifted for now

    // Another program takes the focus: back to the desktop.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    // Losing focus puts the pinned window below the others again.
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnBottomHint));

    // Unpinned, nothing is lowered when the focus moves on.
    first->BringToFront();
    first->chkDing->click();
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    // With the pin off, losing focus does not lower the window.
    EXPECT_FALSE(first->windowHandle()->flags().testFlag(Qt::WindowStaysOnBottomHint));
}

TEST_F(MainWindowTest, AStaleLockFromACrashIsTakenOver)
{
    // A lock whose owner no longer runs, as a crash leaves it.
    QFile lock(dir.filePath(QStringLiteral("Memvela.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The last line is this machine's host name, as a lock written on this computer would carry.
    lock.write("2147483000\nmemvela\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // Load takes such a lock over instead of refusing to start.
    EXPECT_TRUE(makeWindow()->Load());
}

TEST_F(MainWindowTest, AnUnreadableDataFileIsReportedOnceAndNeverReplaced)
{
    // A folder at the data path exists but cannot be read as a file, and no save can replace it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("数据.txt"))); // exists, cannot be read as a file
    QString message;
    // Armed before start, because Load shows the read error while it runs.
    AnswerNextBox(QMessageBox::Ok, &message);
    auto w = start();
    EXPECT_TRUE(message.startsWith(QStringLiteral("读取数据出错!"))) << message.toStdString();
    EXPECT_EQ(w->lv().ItemCount(), 0);

    // A change cannot save; it stays due, and the next refresh tries again and says so.
    EXPECT_FALSE(w->records().AddEntry(std::make_shared<clsInfoDate>()));
    EXPECT_TRUE(w->records().DataDirty());
    QString saveMessage;
    AnswerNextBox(QMessageBox::Ok, &saveMessage);
    clock.Set(D(2026, 12, 14));
    // A new date makes the minute tick refresh, and the refresh tries the pending save again. That
    // failure is the second message.
    w->timAutoUpdate_Timer();
    EXPECT_TRUE(saveMessage.startsWith(QStringLiteral("保存数据出错!"))) << saveMessage.toStdString();
    // The folder is still there: no save replaced it.
    EXPECT_TRUE(QFileInfo(dataPath()).isDir());
}

TEST_F(MainWindowTest, ADataFileLinkedToNothingIsReportedAndNotSeeded)
{
    const QString target = dir.filePath(QStringLiteral("gone/数据.txt"));
    // A link whose target folder does not exist. Seeding through it would create a file that was
    // never there.
    ASSERT_TRUE(QFile::link(target, dataPath()));
    QString message;
    AnswerNextBox(QMessageBox::Ok, &message);
    auto w = start();
    // The read error names the missing file. No festivals are seeded, the link stays a link, and
    // no target is created.
    EXPECT_EQ(message, QStringLiteral("读取数据出错!文件或文件夹不存在"));
    EXPECT_EQ(w->lv().ItemCount(), 0);
    EXPECT_TRUE(QFileInfo(dataPath()).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(MainWindowTest, TheFooterAnnouncesANewReleaseAndOpensThePage)
{
    // Every request gets the same page announcing version 1.2.
    LocalHttpServer server([](QTcpSocket* socket, const QByteArray&) {
        LocalHttpServer::Reply(socket, 200, "<p>Memvela [Ver:1.2]</p>");
    });
    releaseUrl = server.url();
    auto w = start();
    w->show();
    // Before the check is done, the footer shows its usual text.
    EXPECT_EQ(w->lblTip->text(), QStringLiteral("Powered by Tovrin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->releaseCheck()->done(); }, 10000));
    EXPECT_EQ(w->lblTip->text(), QStringLiteral("新版发布! 点这里下载1.2版"));
    EXPECT_TRUE(w->lblTip->font().bold());

    QString opened;
    // The opener is replaced, so the click only records the target; no page is opened.
    w->releaseCheck()->setOpener([&](const QString& target) {
        opened = target;
        return true;
    });
    QTest::mouseClick(w->lblTip, Qt::LeftButton);
    EXPECT_EQ(opened, releaseUrl);

    // The footer is reached with Tab after the list, and a page that cannot be opened is reported.
    w->lv().listView()->setFocus();
    // Tab from the list lands on the footer.
    QTest::keyClick(w->lv().listView(), Qt::Key_Tab);
    EXPECT_EQ(w->focusWidget(), w->lblTip);
    // An opener that reports failure makes the footer show a message with the page it could not
    // open.
    w->releaseCheck()->setOpener([](const QString&) { return false; });
    QString message;
    AnswerNextBox(QMessageBox::Ok, &message);
    QTest::keyClick(w->lblTip, Qt::Key_Space);
    EXPECT_EQ(message, QStringLiteral("无法打开发布页面\n") + releaseUrl);
}

TEST_F(MainWindowTest, TheReleaseCheckStartsAfterTheFirstPaint)
{
    auto w = start();
    // Load alone does not begin the check; it begins only once the window has been shown and
    // exposed.
    EXPECT_FALSE(w->releaseCheck()->begun());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->releaseCheck()->begun(); }, 5000));
}

TEST_F(MainWindowTest, TheKeyboardDoesWhatTheMouseDoes)
{
    writeData(QStringLiteral("1,A,2000,12,14,1,2000-12-14,2000-1-1\r\n"
                             "1,B,2000,12,15,1,2000-12-15,2000-1-1\r\n"
                             "1,C,2000,12,16,1,2000-12-16,2000-1-1\r\n"));
    auto w = start();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QTreeView* list = w->lv().listView();
    EXPECT_EQ(w->cmdAdd->toolTip(), QStringLiteral("添加"));
    EXPECT_EQ(w->cmdDel->toolTip(), QStringLiteral("删除选中的项目"));
    EXPECT_EQ(w->cmdSet->toolTip(), QStringLiteral("设置"));

    // Closes the editor once it shows, keeping its caption and name field.
    const auto closeEditor = [](QString* caption, QString* name) {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [=] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            poll->stop();
            poll->deleteLater();
            *caption = dialog->windowTitle();
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("txtTip")))
                *name = edit->text();
            dialog->close();
        });
        poll->start();
    };
    const struct {
        const char* name;
        std::function<void()> press;
        QString caption, tip;
    } opens[] = {
        {"Enter", [&] { QTest::keyClick(list, Qt::Key_Return); }, "修改生日", "B"},
        {"F2", [&] { QTest::keyClick(list, Qt::Key_F2); }, "修改生日", "B"},
        {"Insert", [&] { QTest::keyClick(list, Qt::Key_Insert); }, "添加生日", ""},
        {"Ctrl+N", [&] { QTest::keyClick(w->cmbType, Qt::Key_N, Qt::ControlModifier); }, "添加生日", ""},
    };
    for (const auto& o : opens) {
        // Row 1 is selected again on each pass. select only adds, so the selection stays on B
        // alone.
        select(*w, {1});
        list->setFocus();
        QString caption, name;
        closeEditor(&caption, &name);
        o.press();
        EXPECT_EQ(caption, o.caption) << o.name;
        EXPECT_EQ(name, o.tip) << o.name;
    }

    // Delete asks as "－" does.
    list->clearSelection();
    select(*w, {0, 2});
    QString question;
    AnswerNextBox(QMessageBox::Yes, &question);
    // The Delete key asks the same question as the delete button and removes A and C.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(question, QStringLiteral("确认删除选中的 2 个项目（A、C）?"));
    EXPECT_EQ(rows(*w, 1), (QStringList{"B 2026-12-15"}));
}

TEST_F(MainWindowTest, AStartOnAnUnchangedFileWritesNothing)
{
    // 远's date, 12-10, has passed this year, so its next date is 2027-12-10, 362 days from
    // 2026-12-13. The other lines have stale next dates too, so the first start has to save.
    writeData(QStringLiteral("1,远,2000,12,10,1,2000-12-10,2000-1-1\r\n" // next date 362 days ahead
                             "1,农历,2000,1,1,0,2000-2-5,2000-1-1\r\n"
                             "10,正数,2020,1,1,1,2020-1-1,2020-1-1\r\n"));
    // The window made here is destroyed at the end of the statement and releases the lock for the
    // second start.
    start(); // brings the next dates up to date
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(dataPath()).constData(), &before), 0);
    const QStringList lines = dataLines();
    // A rewrite 20 ms later would show a different modification time.
    QTest::qWait(20);
    start();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(dataPath()).constData(), &after), 0);
    // Same inode: the file was not replaced by another. Same modification time and same lines: it
    // was not written in place either.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(dataLines(), lines);
}

TEST_F(MainWindowTest, AHundredThousandRowsAreDrawnFromTheEntries)
{
    QString text;
    // Kinds cycle 1, 2, 3. Kind 2 falls on i = 1, 4, …, 99997, which is 33333 entries.
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("%1,第%2,2000,%3,%4,1,2000-1-1,2000-1-1\r\n")
                    .arg(1 + i % 3)
                    .arg(i)
                    .arg(1 + i % 12)
                    .arg(1 + i % 28);
    writeData(text);
    auto w = start();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(w->lv().ItemCount(), 100000);
    // Keys start at 1, so the last of the 100000 rows has key "100000".
    EXPECT_EQ(w->lv().GetItemText(99999, 0), "100000");
    EXPECT_TRUE(w->lv().GetItemText(0, 1).startsWith(QStringLiteral("第")));
    w->cmbType->setCurrentIndex(3); // memorial days: every third entry
    w->cmbType_Click();
    // Filter index 3 shows only the 33333 kind-2 entries.
    EXPECT_EQ(w->lv().ItemCount(), 33333);
    for (int row : {0, 33332})
        EXPECT_EQ(w->records().CountdownItems().Item(w->lv().GetItemText(row, 0))->DateType, 2);
    // Asking for a row past the end gives an empty text.
    EXPECT_EQ(w->lv().GetItemText(33333, 0), "");

    // Ages are the list's own setting, in a column of their own.
    w->listRows().SetShowAge(true);
    w->ShowList();
    EXPECT_TRUE(w->lv().GetItemText(0, 3).endsWith(QStringLiteral("周年")));
    EXPECT_FALSE(w->lv().GetItemText(0, 1).contains(QStringLiteral("周年")));
}

TEST_F(MainWindowTest, AgesHaveAColumnOfTheirOwn)
{
    writeData(QStringLiteral("1,爸爸生日,1960,11,12,1,1960-11-12,2000-1-1\r\n"
                             "2,结婚,2000,5,20,1,2000-5-20,2000-1-1\r\n"
                             "3,某节,2000,1,1,1,2000-1-1,2000-1-1\r\n"));
    setSetting("ShowAge", "1");
    auto w = start();
    w->show();
    w->resize(420, 360);
    QTreeView* list = w->lv().listView();
    EXPECT_EQ(list->model()->headerData(w->lv().ViewColumn(3), Qt::Horizontal).toString(),
              QStringLiteral("年龄"));
    // Read left to right: the entry, its age, its days.
    EXPECT_LT(list->header()->visualIndex(w->lv().ViewColumn(1)),
              list->header()->visualIndex(w->lv().ViewColumn(3)));
    // The visual order is the entry, then its age, then its days, whatever the logical column
    // numbers.
    EXPECT_LT(list->header()->visualIndex(w->lv().ViewColumn(3)),
              list->header()->visualIndex(w->lv().ViewColumn(2)));
    EXPECT_EQ(rows(*w, 1), (QStringList{"某节 2027-1-1", "结婚 2027-5-20", "爸爸生日 2027-11-12"}));
    // Ages are counted to the next date: 2027 − 2000 = 27周年 for the wedding and 2027 − 1960 = 67岁
    // for the birthday. The festival has none.
    EXPECT_EQ(rows(*w, 3), (QStringList{"", "27周年", "67岁"}));
    EXPECT_EQ(
        list->model()->headerData(w->lv().ViewColumn(3), Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
            Qt::AlignRight,
        Qt::AlignRight);

    // As narrow as the widest age; the entry column takes the rest and shows the whole date.
    const QFontMetrics metrics(list->font());
    const int widest = metrics.horizontalAdvance(QStringLiteral("27周年"));
    EXPECT_FALSE(list->isColumnHidden(w->lv().ViewColumn(3)));
    EXPECT_GE(w->lv().ColumnWidth(3), widest);
    // The age column is at least as wide as its widest text, with up to 24 pixels to spare.
    EXPECT_LE(w->lv().ColumnWidth(3), widest + 24);
    // The three columns and the 25 pixels always add up to the list panel's width.
    EXPECT_EQ(w->lv().ColumnWidth(1) + w->lv().ColumnWidth(3) + w->lv().ColumnWidth(2) + 25, w->pLV->width());
    EXPECT_GE(w->lv().ColumnWidth(1), metrics.horizontalAdvance(rows(*w, 1).last()));

    // Birthdays alone: the column narrows to them; off: gone, and the entry column takes its room back.
    w->cmbType->setCurrentIndex(2);
    w->cmbType_Click();
    // Under the birthday filter only "67岁" is shown, so the column narrows to that text.
    EXPECT_LE(w->lv().ColumnWidth(3), metrics.horizontalAdvance(QStringLiteral("67岁")) + 24);
    setSetting("ShowAge", "0");
    w->ApplySettings();
    // With ages off, the column is hidden and empty, and the name column gets its room back.
    EXPECT_TRUE(list->isColumnHidden(w->lv().ViewColumn(3)));
    EXPECT_EQ(rows(*w, 3), QStringList{""});
    EXPECT_EQ(w->lv().ColumnWidth(1), w->pLV->width() - w->DayColumnWidth() - 25);
}

TEST_F(MainWindowTest, AMaximisedWindowKeepsItsNormalPlacement)
{
    {
        auto w = start();
        w->show();
        w->move(40, 50);
        w->resize(320, 360);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMaximized(); }, 5000));
        // Closing while maximised saves the normal place and size, not the maximised ones.
        w->close();
    }
    QSettings s(settingsPath(), QSettings::IniFormat);
    // 40 × 15 = 600, 50 × 15 = 750, 320 × 15 = 4800 and 360 × 15 = 5400 twips.
    EXPECT_EQ(s.value("设置/Left").toString(), "600");
    EXPECT_EQ(s.value("设置/Top").toString(), "750");
    EXPECT_EQ(s.value("设置/Width").toString(), "4800");
    EXPECT_EQ(s.value("设置/Height").toString(), "5400");
    EXPECT_EQ(s.value("设置/Maximized").toString(), "1");

    auto w = start();
    // The maximised state is set by Load, before the window is shown.
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMaximized(); }, 5000));
    w->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isMaximized(); }, 5000));
    // Leaving the maximised state goes back to the saved normal size and place.
    EXPECT_EQ(w->geometry().size(), QSize(320, 360));
    EXPECT_EQ(w->pos(), QPoint(40, 50));
    w->close();
    // Closing when not maximised saves the Maximized flag as "0".
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("设置/Maximized").toString(), "0");
}

TEST_F(MainWindowTest, ThePinButtonShowsItsState)
{
    auto w = start();
    const QColor plain = w->chkDing->palette().color(QPalette::Button);
    EXPECT_EQ(w->chkDing->toolTip(), frmMain::kUnpinnedTip);
    w->chkDing->click();
    EXPECT_EQ(w->chkDing->toolTip(), QStringLiteral("已钉在桌面"));
    // When pinned, the button takes the window's highlight colour, and it gets its plain colour
    // back when unpinned.
    EXPECT_EQ(w->chkDing->palette().color(QPalette::Button), w->palette().color(QPalette::Highlight));
    EXPECT_NE(w->chkDing->palette().color(QPalette::Button), plain);
    w->chkDing->click();
    EXPECT_EQ(w->chkDing->toolTip(), frmMain::kUnpinnedTip);
    EXPECT_EQ(w->chkDing->palette().color(QPalette::Button), plain);
}

// Runs act on the editor once it is the modal window.
void WhenEditor(std::function<void(frmAdd&)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [=] {
        // The cast to frmAdd lets any other modal widget go by until the editor itself is modal.
        auto* editor = qobject_cast<frmAdd*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        poll->stop();
        poll->deleteLater();
        act(*editor);
    });
    poll->start();
}

TEST_F(MainWindowTest, AnEditedEntryStaysSelectedAndInView)
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("1,人%1,2000,12,%2,1,2000-12-%2,2000-1-1\r\n").arg(i).arg(14 + i % 15);
    writeData(text);
    auto w = start();
    w->show();
    w->resize(320, 360);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QTreeView* list = w->lv().listView();
    select(*w, {0});
    const QString name = w->lv().GetItemText(0, 1).section(u' ', 0, 0);

    // Moved to the end of the list by its new date.
    WhenEditor([](frmAdd& editor) {
        editor.txtMonth->setText(QStringLiteral("11"));
        editor.txtDay->setText(QStringLiteral("30"));
        editor.cmdOk->click();
    });
    // Opens the editor for row 0 as a double-click would; the callback set up just before edits
    // and confirms it.
    w->lv_DBClick(0);
    const int row = w->lv().SelectedIndex();
    EXPECT_EQ(row, 59);
    EXPECT_TRUE(w->lv().GetItemText(row, 1).startsWith(name + QStringLiteral(" 2027-11-30")));
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->currentIndex().row(), row);
    // The edited row is the only selection, the current row, and scrolled into view.
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(list->model()->index(row, 1))));
}

TEST_F(MainWindowTest, AnAddedEntryIsShownWhereItWent)
{
    writeData(QStringLiteral("1,A,2000,12,14,1,2000-12-14,2000-1-1\r\n"));
    const struct {
        int view;  // the filter's index when adding
        int kind;  // the editor's kind index
        int shown; // the filter's index after
    } cases[] = {
        {0, 3, 1}, // a count-up entry from the countdown view: to the count-up view
        {2, 1, 0}, // a memorial day from the birthdays: to every countdown
        {2, 0, 2}, // a birthday among the birthdays: stays
        {1, 2, 0}, // a festival from the count-up view
    };
    auto w = start();
    w->show();
    int n = 0;
    for (const auto& c : cases) {
        // Traces each case as a two-digit number: the filter index, then the kind.
        SCOPED_TRACE(c.view * 10 + c.kind);
        w->cmbType->setCurrentIndex(c.view);
        w->cmbType_Click();
        // A new name each time, so each added entry can be found by its name.
        const QString name = QStringLiteral("新%1").arg(++n);
        WhenEditor([&](frmAdd& editor) {
            editor.txtTip->setText(name);
            editor.cmbType->setCurrentIndex(c.kind);
            editor.txtYear->setText(QStringLiteral("2020"));
            editor.txtMonth->setText(QStringLiteral("3"));
            editor.txtDay->setText(QStringLiteral("4"));
            editor.cmdOk->click();
        });
        w->cmdAdd->click();
        // The filter changes only when the new entry's kind is not shown by the current filter.
        EXPECT_EQ(w->cmbType->currentIndex(), c.shown);
        const int row = w->lv().SelectedIndex();
        ASSERT_GE(row, 0);
        EXPECT_TRUE(w->lv().GetItemText(row, 1).startsWith(name));
    }
}

TEST_F(MainWindowTest, TheSettingsDialogShowsTheDataFileInUse)
{
    auto w = start();
    QString shown;
    auto* poll = new QTimer;
    poll->setInterval(10);
    // Captures shown by reference. The poll finishes inside the dialog's loop, before cmdSet's
    // click returns.
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* dialog = qobject_cast<frmSet*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        shown = dialog->txtDataFile->text();
        dialog->cmdClose->click();
    });
    poll->start();
    w->cmdSet->click();
    // The path is shown with the platform's own separators.
    EXPECT_EQ(shown, QDir::toNativeSeparators(dataPath()));
}

} // namespace
} // namespace memvela
