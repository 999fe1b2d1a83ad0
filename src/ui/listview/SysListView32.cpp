// SysListView32 over a QTreeWidget in report form: a header, no tree decoration, rows in insertion order,
// grid lines, whole-row selection and tips for cut-off cells. ReportTree, private to this file, is the
// widget; it raises the wrapper's events once its own mouse and key handling has run, so that the selection
// an event carries is the one the click left behind.
#include "ui/listview/SysListView32.h"

#include "ui/common/UiCommon.h"

#include <QFont>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace memvela {

namespace {

Qt::Alignment alignmentOf(int format)
{
    // The low two bits choose the alignment, as the column formats always have.
    switch (format & 3) {
    case SysListView32::kFormatRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    case SysListView32::kFormatCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Draws each cell with its column's alignment and a grid line on its right and bottom edges.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QRect r = option.rect;
        if (r.width() <= 0)
            return; // the hidden key column gets no line of its own
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight).darker(115));
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Cells follow their column's format; no cell carries an alignment of its own.
        const QVariant a = index.model()->headerData(index.column(), Qt::Horizontal, Qt::TextAlignmentRole);
        if (a.isValid())
            option->displayAlignment = Qt::Alignment(a.toInt());
    }
};

} // namespace

// Qt measures header sections in the bold face, whose font file then costs the process a couple of
// megabytes at start-up; our captions are never bold.
class PlainHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.section = logicalIndex;
        opt.fontMetrics = fontMetrics();
        opt.text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    }
};

class ReportTree : public QTreeWidget {
public:
    ReportTree(SysListView32* owner, QWidget* host) : QTreeWidget(host), m_owner(owner)
    {
        setHeader(new PlainHeader(Qt::Horizontal, this));
        setColumnCount(0);
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setIndentation(0);
        setUniformRowHeights(true);
        setSortingEnabled(false); // rows stay in insertion order
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDragEnabled(false);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        header()->setSectionsClickable(true);
        header()->setMinimumSectionSize(0); // the key column is 0 pixels wide
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_afterDoubleClick = false;
        QTreeWidget::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release that ends a double click is no click of its own.
        const bool afterDoubleClick = std::exchange(m_afterDoubleClick, false);
        const Qt::MouseButton button = event->button();
        QTreeWidget::mouseReleaseEvent(event);
        if (afterDoubleClick)
            return;
        if (button == Qt::LeftButton)
            raise(&SysListView32::Click);
        else if (button == Qt::RightButton)
            raise(&SysListView32::RClick);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const Qt::MouseButton button = event->button();
        QTreeWidget::mouseDoubleClickEvent(event);
        if (button != Qt::LeftButton)
            return;
        m_afterDoubleClick = true;
        // Last: the handler may open a modal dialog, and the list may be gone when it returns.
        raise(&SysListView32::DBClick);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        QTreeWidget::keyPressEvent(event);
        if (SysListView32* owner = m_owner.data())
            emit owner->TKeyDown();
    }

    bool viewportEvent(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QTreeWidget::viewportEvent(event);
        // A tip shows the whole text of a cell too narrow for it.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.data().toString();
        const QRect cell = visualRect(index);
        const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
        if (index.isValid() && !text.isEmpty() && cell.width() > 0 &&
            fontMetrics().horizontalAdvance(text) + margin > cell.width())
            QToolTip::showText(help->globalPos(), text, viewport(), cell);
        else
            QToolTip::hideText();
        return true;
    }

private:
    void raise(void (SysListView32::*event)(int))
    {
        if (SysListView32* owner = m_owner.data())
            emit(owner->*event)(owner->SelectedIndex());
    }

    QPointer<SysListView32> m_owner;
    bool m_afterDoubleClick = false;
};

const QStringList& SysListView32::fontFamilies()
{
    static const QStringList families = SongFamilies();
    return families;
}

SysListView32::SysListView32(QObject* parent) : QObject(parent) {}

// The list belongs to its host and goes with it; the wrapper leaves it alone.
SysListView32::~SysListView32() = default;

bool SysListView32::HookParent(QWidget* host)
{
    if (m_parent || !host)
        return false;
    m_parent = host;
    return true;
}

void SysListView32::CreateListView(QWidget* host, [[maybe_unused]] int id, int x, int y, int width,
                                   int height, [[maybe_unused]] int style)
{
    HookParent(host);
    if (!host)
        return;
    if (m_list)
        m_list->deleteLater(); // a second list replaces the first rather than sitting unreachable beside it
    auto* list = new ReportTree(this, host);
    m_list = list;
    list->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    SetExtendedStyle();
    connect(list->header(), &QHeaderView::sectionClicked, this, &SysListView32::ColumnClick);
    list->show();
}

void SysListView32::SetExtendedStyle()
{
    if (!m_list)
        return;
    m_list->setItemDelegate(new GridDelegate(m_list));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
}

bool SysListView32::FitToParent()
{
    if (!m_list || !m_list->parentWidget())
        return false;
    m_list->resize(m_list->parentWidget()->size());
    return true;
}

void SysListView32::SetFontSize(int16_t size)
{
    if (!m_list)
        return;
    QFont font = m_list->font();
    font.setFamilies(fontFamilies());
    // A negative size asks for the character height instead of the cell height; both come to the same
    // point size here. 0 keeps the size the list has.
    if (size != 0)
        font.setPointSize(std::abs(int(size)));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    m_list->setFont(font);
}

int SysListView32::AddColumn(const QString& caption, int index, int format, int width)
{
    if (!m_list)
        return 0;
    const int count = ColumnCount();
    if (index < 0 || index > count)
        index = count;
    // The tree's model only grows at the end: make room there, then move the later columns one place on.
    QHeaderView* sections = m_list->header();
    QTreeWidgetItem* header = m_list->headerItem();
    m_list->setColumnCount(count + 1);
    for (int c = count; c > index; --c) {
        header->setText(c, header->text(c - 1));
        header->setTextAlignment(c, Qt::Alignment(header->textAlignment(c - 1)));
        sections->resizeSection(c, sections->sectionSize(c - 1));
        for (int r = 0, rows = ItemCount(); r < rows; ++r) {
            QTreeWidgetItem* item = m_list->topLevelItem(r);
            item->setText(c, item->text(c - 1));
        }
    }
    for (int r = 0, rows = ItemCount(); r < rows && index < count; ++r)
        m_list->topLevelItem(r)->setText(index, QString());
    header->setText(index, caption);
    header->setTextAlignment(index, alignmentOf(format));
    SetColumnWidth(index, width);
    return 0;
}

void SysListView32::SetColumnWidth(int column, int width)
{
    if (!m_list)
        return;
    // A window squeezed below the fixed columns asks for negative widths: the column just closes.
    m_list->header()->resizeSection(column, std::max(width, 0));
}

void SysListView32::SetMultiSelect(bool enabled)
{
    if (m_list)
        m_list->setSelectionMode(enabled ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
}

void SysListView32::ClearItems()
{
    if (m_list)
        m_list->clear();
}

bool SysListView32::DeleteItem(int row)
{
    if (!m_list)
        return false;
    QTreeWidgetItem* item = m_list->takeTopLevelItem(row);
    delete item;
    return item != nullptr;
}

int SysListView32::AddItem(const QString& text, int index, [[maybe_unused]] int state)
{
    if (!m_list)
        return -1;
    const int count = ItemCount();
    if (index == -1 || index > count)
        index = count;
    if (index < 0)
        return -1;
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    item->setText(0, text);
    m_list->insertTopLevelItem(index, item);
    return index;
}

void SysListView32::SetItemText(int row, int column, const QString& text)
{
    if (!m_list || column < 0 || (column > 0 && column >= ColumnCount()))
        return;
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setText(column, text);
}

QString SysListView32::GetItemText(int row, int column) const
{
    // Column 0 is the row's own text and exists even before any column does.
    if (!m_list || column < 0 || (column > 0 && column >= ColumnCount()))
        return QString();
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->text(column) : QString();
}

bool SysListView32::IsItemSelected(int row) const
{
    const QTreeWidgetItem* item = m_list ? m_list->topLevelItem(row) : nullptr;
    return item && item->isSelected();
}

int SysListView32::ItemCount() const
{
    return m_list ? m_list->topLevelItemCount() : 0;
}

int SysListView32::ColumnCount() const
{
    return m_list ? m_list->columnCount() : 0;
}

int SysListView32::SelectedIndex() const
{
    if (!m_list)
        return -1;
    int lowest = -1;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected)
        if (lowest < 0 || index.row() < lowest)
            lowest = index.row();
    return lowest;
}

QTreeWidget* SysListView32::listWidget() const
{
    return m_list.data();
}

} // namespace memvela
