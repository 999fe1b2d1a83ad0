// Widget tests of SysListView32: the list set up as the main window sets it up, rows and texts, selection,
// the five events from real mouse and key input, and the wrapper without a list or after its host is gone.
#include "ui/listview/SysListView32.h"

#include <QEventLoop>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <gmock/gmock.h>
#include <memory>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace memvela {
namespace {

using ::testing::ElementsAre;

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(320, 400);
        lv.CreateListView(host.get(), 0, 0, 0, 0, 0, 0);
        lv.FitToParent();
        lv.SetFontSize(12);
        lv.AddColumn("", -1, SysListView32::kFormatLeft, 0);
        lv.AddColumn("", -1, SysListView32::kFormatLeft, 88);
        lv.AddColumn("天数", -1, SysListView32::kFormatRight, 88);
        lv.SetMultiSelect(true);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    void addRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int r = lv.AddItem(QString::number(i + 1), -1, 0);
            lv.SetItemText(r, 1, QStringLiteral("名称%1").arg(i));
            lv.SetItemText(r, 2, QStringLiteral("%1天").arg(i));
        }
    }

    QTreeWidget* list() const { return lv.listWidget(); }
    QWidget* viewport() const { return list()->viewport(); }
    QPoint rowPoint(int row) const { return list()->visualRect(list()->model()->index(row, 1)).center(); }

    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (int r = 0; r < lv.ItemCount(); ++r)
            if (lv.IsItemSelected(r))
                rows.push_back(r);
        return rows;
    }

    // A double click as a person makes it: a click, then the second press that the system reports as a
    // double click, then its release.
    void doubleClick(QPoint at, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, mods, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, mods, at);
        QTest::mouseRelease(viewport(), Qt::LeftButton, mods, at);
    }

    std::unique_ptr<QWidget> host;
    SysListView32 lv;
};

TEST_F(ListViewTest, SetUpAsTheMainWindowDoes)
{
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(list()->parentWidget(), host.get());
    EXPECT_EQ(list()->geometry(), QRect(0, 0, 320, 400));

    ASSERT_EQ(lv.ColumnCount(), 3);
    const QTreeWidgetItem* header = list()->headerItem();
    EXPECT_EQ(header->text(0), "");
    EXPECT_EQ(header->text(2), "天数");
    EXPECT_EQ(list()->header()->sectionSize(0), 0);
    EXPECT_EQ(list()->header()->sectionSize(1), 88);
    EXPECT_EQ(list()->header()->sectionSize(2), 88);
    EXPECT_TRUE(Qt::Alignment(header->textAlignment(1)) & Qt::AlignLeft);
    EXPECT_TRUE(Qt::Alignment(header->textAlignment(2)) & Qt::AlignRight);

    // A Song face from the list, at 12 points, whichever of them this machine has.
    const QFontInfo font(list()->font());
    EXPECT_THAT(SysListView32::fontFamilies(), ::testing::Contains(font.family()));
    EXPECT_EQ(font.pointSize(), 12);

    EXPECT_FALSE(list()->isSortingEnabled());
    EXPECT_EQ(list()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list()->selectionMode(), QAbstractItemView::ExtendedSelection);

    // The host grows; the list follows only when asked, and keeps the hidden key column shut.
    host->resize(500, 300);
    EXPECT_TRUE(lv.FitToParent());
    EXPECT_EQ(list()->size(), QSize(500, 300));
    EXPECT_EQ(list()->header()->sectionSize(0), 0);
}

TEST_F(ListViewTest, RowsKeepInsertionOrderAndTextsAsStored)
{
    EXPECT_EQ(lv.AddItem("b", -1, 0), 0);
    EXPECT_EQ(lv.AddItem("c", -1, 0), 1);
    EXPECT_EQ(lv.AddItem("a", 0, 0), 0);   // inserted before the others
    EXPECT_EQ(lv.AddItem("z", 99, 0), 3);  // past the end: appended
    EXPECT_EQ(lv.AddItem("x", -2, 0), -1); // no such place
    ASSERT_EQ(lv.ItemCount(), 4);
    EXPECT_EQ(lv.GetItemText(0, 0), "a");
    EXPECT_EQ(lv.GetItemText(1, 0), "b");
    EXPECT_EQ(lv.GetItemText(2, 0), "c");
    EXPECT_EQ(lv.GetItemText(3, 0), "z");

    // No byte limit and no code page on the way: long texts and characters outside GBK come back whole.
    const QString texts[] = {"", "12", " 前后空格 ", QString(400, QChar(0x6587)), "𠀀😀 é", "a,b\tc"};
    for (const QString& text : texts) {
        lv.SetItemText(1, 1, text);
        lv.SetItemText(1, 2, text + "天");
        EXPECT_EQ(lv.GetItemText(1, 1), text);
        EXPECT_EQ(lv.GetItemText(1, 2), text + "天");
    }
    EXPECT_EQ(lv.GetItemText(1, 0), "b"); // the key column is untouched
}

TEST_F(ListViewTest, CellsOutsideTheListReadEmpty)
{
    addRows(2);
    struct Cell {
        int row, column;
    };
    for (const Cell c : {Cell{-1, 0}, Cell{2, 0}, Cell{0, 3}, Cell{0, -1}, Cell{100, 1}}) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        lv.SetItemText(c.row, c.column, "lost");
        EXPECT_EQ(lv.GetItemText(c.row, c.column), "");
        EXPECT_FALSE(lv.IsItemSelected(c.row));
    }
    EXPECT_EQ(lv.ItemCount(), 2);
    EXPECT_EQ(lv.ColumnCount(), 3);
}

TEST_F(ListViewTest, ClearItemsEmptiesAndKeepsColumns)
{
    lv.ClearItems(); // already empty
    EXPECT_EQ(lv.ItemCount(), 0);
    addRows(5);
    list()->topLevelItem(3)->setSelected(true);
    lv.ClearItems();
    EXPECT_EQ(lv.ItemCount(), 0);
    EXPECT_EQ(lv.SelectedIndex(), -1);
    EXPECT_EQ(lv.ColumnCount(), 3);
    EXPECT_EQ(lv.AddItem("7", -1, 0), 0);
    EXPECT_EQ(lv.GetItemText(0, 0), "7");
}

TEST_F(ListViewTest, AddColumnInsertsOrAppends)
{
    addRows(1);
    EXPECT_EQ(lv.AddColumn("中", 1, SysListView32::kFormatLeft, 40), 0);
    EXPECT_EQ(lv.AddColumn("尾", -1, SysListView32::kFormatRight, 30), 0);
    EXPECT_EQ(lv.AddColumn("远", 42, SysListView32::kFormatLeft, 20), 0);
    ASSERT_EQ(lv.ColumnCount(), 6);
    const QTreeWidgetItem* header = list()->headerItem();
    EXPECT_EQ(header->text(1), "中");
    EXPECT_EQ(header->text(3), "天数");
    EXPECT_EQ(header->text(4), "尾");
    EXPECT_EQ(header->text(5), "远");
    EXPECT_EQ(list()->header()->sectionSize(1), 40);
    // Cells move with their column.
    EXPECT_EQ(lv.GetItemText(0, 0), "1");
    EXPECT_EQ(lv.GetItemText(0, 1), "");
    EXPECT_EQ(lv.GetItemText(0, 2), "名称0");
    EXPECT_EQ(lv.GetItemText(0, 3), "0天");
}

TEST_F(ListViewTest, MultipleSelectionByCtrlClick)
{
    addRows(5);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, rowPoint(3));
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(1));
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(4));
    EXPECT_THAT(selectedRows(), ElementsAre(1, 3, 4));
    EXPECT_EQ(lv.SelectedIndex(), 1);

    // A plain click starts over; with multiple selection off, Ctrl adds nothing.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, rowPoint(2));
    EXPECT_THAT(selectedRows(), ElementsAre(2));
    lv.SetMultiSelect(false);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(0));
    EXPECT_THAT(selectedRows(), ElementsAre(0));
}

TEST_F(ListViewTest, ClickEventsCarryTheLowestSelectedRow)
{
    addRows(5);
    QSignalSpy clicks(&lv, &SysListView32::Click);
    QSignalSpy doubles(&lv, &SysListView32::DBClick);
    QSignalSpy rights(&lv, &SysListView32::RClick);
    const QPoint belowLastRow(rowPoint(4) + QPoint(0, 60));

    doubleClick(rowPoint(2));
    ASSERT_EQ(doubles.size(), 1);
    EXPECT_EQ(doubles.takeFirst().at(0).toInt(), 2);
    ASSERT_EQ(clicks.size(), 1); // the second half of a double click is no click
    EXPECT_EQ(clicks.takeFirst().at(0).toInt(), 2);

    // With several rows chosen, the event names the lowest of them, not the row under the mouse.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(4));
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(1));
    doubleClick(rowPoint(4), Qt::ControlModifier);
    ASSERT_EQ(doubles.size(), 1);
    EXPECT_EQ(doubles.takeFirst().at(0).toInt(), 1);

    // Below the last row the click clears the selection first.
    doubleClick(belowLastRow);
    ASSERT_EQ(doubles.size(), 1);
    EXPECT_EQ(doubles.takeFirst().at(0).toInt(), -1);
    EXPECT_EQ(clicks.takeLast().at(0).toInt(), -1);

    QTest::mouseClick(viewport(), Qt::RightButton, {}, rowPoint(3));
    ASSERT_EQ(rights.size(), 1);
    EXPECT_EQ(rights.takeFirst().at(0).toInt(), 3);
    EXPECT_EQ(doubles.size(), 0);
}

TEST_F(ListViewTest, HeaderClickAndKeysRaiseTheirEvents)
{
    addRows(3);
    QSignalSpy columns(&lv, &SysListView32::ColumnClick);
    QSignalSpy keys(&lv, &SysListView32::TKeyDown);
    QHeaderView* header = list()->header();
    for (int column : {2, 1}) {
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns.at(0).at(0).toInt(), 2);
    EXPECT_EQ(columns.at(1).at(0).toInt(), 1);
    EXPECT_EQ(lv.GetItemText(0, 0), "1"); // a header click sorts nothing

    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(keys.size(), 1);
}

TEST_F(ListViewTest, TipShowsTheWholeTextOfANarrowCell)
{
    addRows(2);
    const QString longName = QString(40, QChar(0x957F));
    lv.SetItemText(1, 1, longName);
    for (int row : {0, 1}) {
        const QPoint at = rowPoint(row);
        QHelpEvent help(QEvent::ToolTip, at, viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible(), row == 1) << row;
    }
    EXPECT_EQ(QToolTip::text(), longName);
    QToolTip::hideText();
}

// The main window opens a modal editor from DBClick, and the minute timer may redraw the list meanwhile.
TEST_F(ListViewTest, DoubleClickHandlerMayRunALoopAndRefillTheList)
{
    addRows(4);
    int seen = -2;
    QObject::connect(&lv, &SysListView32::DBClick, [&](int row) {
        seen = row;
        QEventLoop loop;
        QTimer::singleShot(0, [&] {
            lv.ClearItems();
            addRows(2);
            loop.quit();
        });
        loop.exec();
    });
    doubleClick(rowPoint(3));
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(lv.ItemCount(), 2);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, rowPoint(1));
    EXPECT_THAT(selectedRows(), ElementsAre(1));
}

// Rows from a source: the list holds none of them and reads what it shows.
class Rows : public SysListView32::RowSource {
public:
    int RowCount() const override { return count; }
    QString Text(int row, int column) const override
    {
        ++asked;
        return column == 0 ? QString::number(row + 1) : QStringLiteral("行%1列%2").arg(row).arg(column);
    }
    int count = 0;
    mutable int asked = 0;
};

TEST(ListViewOverASource, ShowsTheSourcesRowsAndRaisesTheSameEvents)
{
    Rows rows;
    rows.count = 100000;
    QWidget host;
    host.resize(320, 400);
    SysListView32 lv;
    lv.SetRowSource(&rows);
    lv.CreateListView(&host, 0, 0, 0, 0, 0, 0);
    lv.FitToParent();
    lv.AddColumn("", -1, SysListView32::kFormatLeft, 0);
    lv.AddColumn("", -1, SysListView32::kFormatLeft, 150);
    lv.AddColumn("天数", -1, SysListView32::kFormatRight, 88);
    lv.SetMultiSelect(true);
    lv.RowsChanged();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    EXPECT_EQ(lv.listWidget(), nullptr);
    QTreeView* view = lv.listView();
    ASSERT_NE(view, nullptr);
    // The key has no column in the view: a screen reader would read it out.
    EXPECT_EQ(view->model()->columnCount(), 2);
    EXPECT_EQ(lv.ViewColumn(0), -1);
    EXPECT_EQ(view->model()->headerData(lv.ViewColumn(2), Qt::Horizontal).toString(), "天数");
    EXPECT_EQ(lv.ColumnWidth(1), 150);
    EXPECT_EQ(view->header()->sectionSize(0), 150);
    EXPECT_EQ(lv.ColumnCount(), 3);
    EXPECT_EQ(lv.ItemCount(), 100000);
    EXPECT_EQ(lv.GetItemText(99999, 0), "100000");
    EXPECT_EQ(lv.GetItemText(5, 2), "行5列2");
    for (const auto& [row, column] : {std::pair{-1, 0}, {100000, 0}, {0, 3}, {0, -1}})
        EXPECT_EQ(lv.GetItemText(row, column), "") << row << "," << column;
    EXPECT_LT(rows.asked, 1000); // only what was painted or asked for

    // Items cannot be added past the source.
    EXPECT_EQ(lv.AddItem("x", -1, 0), -1);
    lv.SetItemText(0, 1, "lost");
    EXPECT_EQ(lv.GetItemText(0, 1), "行0列1");

    QSignalSpy doubles(&lv, &SysListView32::DBClick);
    const QPoint second = view->visualRect(view->model()->index(1, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
    ASSERT_EQ(doubles.size(), 1);
    EXPECT_EQ(doubles.at(0).at(0).toInt(), 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->visualRect(view->model()->index(3, 1)).center());
    EXPECT_TRUE(lv.IsItemSelected(1));
    EXPECT_TRUE(lv.IsItemSelected(3));
    EXPECT_FALSE(lv.IsItemSelected(2));
    EXPECT_EQ(lv.SelectedIndex(), 1);

    // A redraw keeps neither the selection nor the place the list was scrolled to.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    ASSERT_GT(view->verticalScrollBar()->value(), 0);
    lv.RowsChanged();
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(lv.SelectedIndex(), -1);

    // Fewer rows afterwards: shown afresh, nothing selected, nothing read past the end.
    rows.count = 2;
    lv.ClearItems();
    EXPECT_EQ(lv.ItemCount(), 2);
    EXPECT_EQ(lv.SelectedIndex(), -1);
    EXPECT_FALSE(lv.IsItemSelected(3));
    // A source that shrank before the list was told reads empty rows rather than past its end.
    rows.count = 1;
    EXPECT_EQ(lv.GetItemText(1, 1), "");
    QTest::qWait(10);
}

TEST(ListViewWithoutList, EveryOperationIsHarmless)
{
    auto host = std::make_unique<QWidget>();
    SysListView32 none, orphaned;
    none.CreateListView(nullptr, 0, 0, 0, 10, 10, 0);
    orphaned.CreateListView(host.get(), 0, 0, 0, 10, 10, 0);
    orphaned.AddColumn("", -1, 0, 10);
    orphaned.AddItem("1", -1, 0);
    host.reset(); // the list goes with its host

    for (SysListView32* lv : {&none, &orphaned}) {
        EXPECT_EQ(lv->listWidget(), nullptr);
        EXPECT_FALSE(lv->FitToParent());
        lv->SetFontSize(12);
        EXPECT_EQ(lv->AddColumn("x", -1, 0, 10), 0);
        lv->SetMultiSelect(true);
        EXPECT_EQ(lv->AddItem("1", -1, 0), -1);
        lv->SetItemText(0, 0, "x");
        lv->SetColumnWidth(0, 5);
        lv->ClearItems();
        EXPECT_EQ(lv->GetItemText(0, 0), "");
        EXPECT_FALSE(lv->IsItemSelected(0));
        EXPECT_EQ(lv->ItemCount(), 0);
        EXPECT_EQ(lv->ColumnCount(), 0);
        EXPECT_EQ(lv->SelectedIndex(), -1);
    }
}

// A cell whose end must stay (a date after a name) gives up characters from its front only.
TEST(ElideKeepingTail, ShortensTheFrontAndNeverTheTail)
{
    QFont font;
    font.setFamilies(SysListView32::fontFamilies());
    font.setPointSize(12);
    const QFontMetrics metrics(font);
    const QString date = QStringLiteral(" 2027-3-8");
    const QString longName = QString(40, QChar(u'长'));
    const int dateWidth = metrics.horizontalAdvance(date);
    const struct {
        QString text;
        int kept, width;
        bool unchanged;
    } cases[] = {
        {QStringLiteral("妈妈生日") + date, int(date.size()), 1000, true}, // fits
        {QStringLiteral("妈妈生日") + date, 0, 10, true},                  // no kept end: the style's own
        {QStringLiteral("外婆七十大寿生日") + date, int(date.size()), dateWidth + 40, false},
        {longName + date, int(date.size()), 180, false},
        {longName + date, int(date.size()), dateWidth / 2, false}, // not even the date fits: still whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.width));
        const QString shown = SysListView32::ElideKeepingTail(c.text, c.kept, metrics, c.width);
        if (c.unchanged) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        EXPECT_TRUE(shown.endsWith(date)) << shown.toStdString();
        EXPECT_LT(shown.size(), c.text.size());
        if (metrics.horizontalAdvance(date) < c.width) {
            EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
            EXPECT_TRUE(shown.contains(u'…'));
        }
    }
}

// A screen reader hears the header's meaning where the caption is blank.
TEST(ListViewOverASource, ColumnsCarryAnAccessibleName)
{
    Rows rows;
    QWidget host;
    SysListView32 lv;
    lv.SetRowSource(&rows);
    lv.CreateListView(&host, 0, 0, 0, 0, 0, 0);
    lv.AddColumn("", -1, SysListView32::kFormatLeft, 0);
    lv.AddColumn("", -1, SysListView32::kFormatLeft, 150);
    lv.AddColumn("天数", -1, SysListView32::kFormatRight, 88);
    lv.SetColumnAccessibleName(1, QStringLiteral("名称和日期"));
    const QAbstractItemModel* model = lv.listView()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).toString(), "名称和日期");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "");
    EXPECT_FALSE(model->headerData(1, Qt::Horizontal, Qt::AccessibleTextRole).isValid());
}

} // namespace
} // namespace memvela
