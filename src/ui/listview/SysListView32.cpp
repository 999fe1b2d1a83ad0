// SysListView32 over a QTreeWidget in report form: a header, no tree decoration, rows in insertion order,
// grid lines, whole-row selection and tips for cut-off cells. ReportTree, private to this file, is the
// widget; it raises the wrapper's events once its own mouse and key handling has run, so that the selection
// an event carries is the one the click left behind. Over a row source the same widget is a plain
// QTreeView on SourceModel, which holds the column captions and nothing per row.
#include "ui/listview/SysListView32.h"

#include "ui/common/UiCommon.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

namespace memvela {

namespace {

// A cell's KeptTail, for the delegate.
constexpr int kKeptTailRole = Qt::UserRole + 1;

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
        elideFront(option, index.data(kKeptTailRole).toInt());
    }

private:
    // A cell whose end must stay whole (a date after a name) gives up characters from the front part.
    static void elideFront(QStyleOptionViewItem* option, int keptTail)
    {
        const QString text = option->text;
        if (keptTail <= 0 || keptTail >= text.size() || option->rect.width() <= 0)
            return;
        const QWidget* widget = option->widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QString shown = SysListView32::ElideKeepingTail(text, keptTail, option->fontMetrics,
                                                              option->rect.width() - 2 * margin);
        if (shown == text)
            return;
        option->text = shown;
        // The style must not cut the kept end as well.
        option->textElideMode = Qt::ElideNone;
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

// The rows of a source, drawn as they are painted; the model keeps only the columns.
class SourceModel : public QAbstractTableModel {
public:
    SourceModel(const SysListView32::RowSource* source, QObject* parent)
        : QAbstractTableModel(parent), m_source(source)
    {
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    // The view asks for the index of every row when it lays them out: answered without a virtual call.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (parent.isValid() || row < 0 || column < 0 || row >= m_rows || column >= int(m_columns.size()))
            return {};
        return createIndex(row, column);
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    // View column c shows the source's column c + 1: the source's column 0, the key, has no column.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == kKeptTailRole)
            return KeptTail(index.row(), index.column() + 1);
        if (role != Qt::DisplayRole)
            return {};
        return Text(index.row(), index.column() + 1);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return {};
        if (role == Qt::DisplayRole)
            return m_columns[size_t(section)].caption;
        if (role == Qt::TextAlignmentRole)
            return int(m_columns[size_t(section)].alignment);
        if (role == Qt::AccessibleTextRole && !m_columns[size_t(section)].accessibleName.isEmpty())
            return m_columns[size_t(section)].accessibleName;
        return {};
    }

    void SetAccessibleName(int section, const QString& name)
    {
        if (section < 0 || section >= columnCount())
            return;
        m_columns[size_t(section)].accessibleName = name;
        emit headerDataChanged(Qt::Horizontal, section, section);
    }

    // In the source's columns, the key's among them. The row count is taken when the rows are shown
    // afresh: between two resets the view and the model agree on it, whatever the source did meanwhile.
    QString Text(int row, int column) const
    {
        if (!has(row, column))
            return QString();
        return m_source->Text(row, column);
    }

    int KeptTail(int row, int column) const
    {
        if (!has(row, column))
            return 0;
        return m_source->KeptTail(row, column);
    }

    // The key column was added: the source's columns are the view's and one.
    bool hasKey = false;
    int SourceColumnCount() const { return hasKey ? columnCount() + 1 : 0; }

    void Reset()
    {
        beginResetModel();
        m_rows = std::max(0, m_source->RowCount());
        endResetModel();
    }

    void InsertColumn(int index, const QString& caption, Qt::Alignment alignment)
    {
        beginInsertColumns({}, index, index);
        m_columns.insert(m_columns.begin() + index, Column{caption, alignment, {}});
        endInsertColumns();
    }

private:
    bool has(int row, int column) const
    {
        return row >= 0 && row < m_rows && column >= 0 && column < SourceColumnCount() &&
               row < m_source->RowCount();
    }

    struct Column {
        QString caption;
        Qt::Alignment alignment;
        QString accessibleName;
    };
    const SysListView32::RowSource* m_source;
    std::vector<Column> m_columns;
    int m_rows = 0;
};

namespace {

// The widget in either form: View is QTreeWidget for a list of items, QTreeView over a source.
template <class View> class ReportTree : public View {
public:
    ReportTree(SysListView32* owner, QWidget* host) : View(host), m_owner(owner)
    {
        using QAV = QAbstractItemView;
        this->setHeader(new PlainHeader(Qt::Horizontal, this));
        if constexpr (std::is_same_v<View, QTreeWidget>)
            this->setColumnCount(0);
        this->setRootIsDecorated(false);
        this->setItemsExpandable(false);
        this->setIndentation(0);
        this->setUniformRowHeights(true);
        this->setSortingEnabled(false); // rows stay in insertion order
        this->setEditTriggers(QAV::NoEditTriggers);
        this->setSelectionMode(QAV::SingleSelection);
        this->setDragEnabled(false);
        QHeaderView* header = this->header();
        header->setStretchLastSection(false);
        header->setSectionsMovable(false);
        header->setSectionsClickable(true);
        header->setMinimumSectionSize(0); // the key column is 0 pixels wide
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_afterDoubleClick = false;
        View::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release that ends a double click is no click of its own.
        const bool afterDoubleClick = std::exchange(m_afterDoubleClick, false);
        const Qt::MouseButton button = event->button();
        View::mouseReleaseEvent(event);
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
        View::mouseDoubleClickEvent(event);
        if (button != Qt::LeftButton)
            return;
        m_afterDoubleClick = true;
        // Last: the handler may open a modal dialog, and the list may be gone when it returns.
        raise(&SysListView32::DBClick);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        View::keyPressEvent(event);
        if (SysListView32* owner = m_owner.data())
            emit owner->TKeyDown();
    }

    bool viewportEvent(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return View::viewportEvent(event);
        // A tip shows the whole text of a cell too narrow for it.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = this->indexAt(help->pos());
        const QString text = index.data().toString();
        const QRect cell = this->visualRect(index);
        const int margin = 2 * (this->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
        if (index.isValid() && !text.isEmpty() && cell.width() > 0 &&
            this->fontMetrics().horizontalAdvance(text) + margin > cell.width())
            QToolTip::showText(help->globalPos(), text, this->viewport(), cell);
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

} // namespace

QString SysListView32::ElideKeepingTail(const QString& text, int keptTail, const QFontMetrics& metrics,
                                        int width)
{
    if (keptTail <= 0 || keptTail >= text.size() || metrics.horizontalAdvance(text) <= width)
        return text;
    const QString tail = text.right(keptTail);
    const QString head = text.left(text.size() - keptTail);
    const int headRoom = std::max(0, width - metrics.horizontalAdvance(tail));
    return metrics.elidedText(head, Qt::ElideRight, headRoom) + tail;
}

const QStringList& SysListView32::fontFamilies()
{
    static const QStringList families = InstalledSongFamilies(QStringLiteral("新宋体"));
    return families;
}

SysListView32::SysListView32(QObject* parent) : QObject(parent) {}

// The list belongs to its host and goes with it; the wrapper leaves it alone.
SysListView32::~SysListView32() = default;

QTreeWidget* SysListView32::tree() const
{
    return qobject_cast<QTreeWidget*>(m_list.data());
}

SourceModel* SysListView32::model() const
{
    return m_list && !tree() ? static_cast<SourceModel*>(m_list->model()) : nullptr;
}

bool SysListView32::HookParent(QWidget* host)
{
    if (m_parent || !host)
        return false;
    m_parent = host;
    return true;
}

void SysListView32::SetRowSource(const RowSource* source)
{
    m_source = source;
}

void SysListView32::CreateListView(QWidget* host, [[maybe_unused]] int id, int x, int y, int width,
                                   int height, [[maybe_unused]] int style)
{
    HookParent(host);
    if (!host)
        return;
    if (m_list)
        m_list->deleteLater(); // a second list replaces the first rather than sitting unreachable beside it
    QTreeView* list = nullptr;
    if (m_source) {
        auto* view = new ReportTree<QTreeView>(this, host);
        view->setModel(new SourceModel(m_source, view));
        list = view;
    } else {
        list = new ReportTree<QTreeWidget>(this, host);
    }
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
    if (SourceModel* source = model()) {
        // The first column is the key, which the view does not show (see ViewColumn).
        if (!source->hasKey) {
            source->hasKey = true;
            return 0;
        }
        // The header moves the later sections' sizes along by itself.
        index = std::max(index, 1);
        source->InsertColumn(index - 1, caption, alignmentOf(format));
        SetColumnWidth(index, width);
        return 0;
    }
    // The tree's model only grows at the end: make room there, then move the later columns one place on.
    QTreeWidget* list = tree();
    QHeaderView* sections = list->header();
    QTreeWidgetItem* header = list->headerItem();
    list->setColumnCount(count + 1);
    for (int c = count; c > index; --c) {
        header->setText(c, header->text(c - 1));
        header->setTextAlignment(c, Qt::Alignment(header->textAlignment(c - 1)));
        sections->resizeSection(c, sections->sectionSize(c - 1));
        for (int r = 0, rows = ItemCount(); r < rows; ++r) {
            QTreeWidgetItem* item = list->topLevelItem(r);
            item->setText(c, item->text(c - 1));
        }
    }
    for (int r = 0, rows = ItemCount(); r < rows && index < count; ++r)
        list->topLevelItem(r)->setText(index, QString());
    header->setText(index, caption);
    header->setTextAlignment(index, alignmentOf(format));
    SetColumnWidth(index, width);
    return 0;
}

int SysListView32::ViewColumn(int column) const
{
    if (!model())
        return column;
    return column >= 1 && column < ColumnCount() ? column - 1 : -1;
}

void SysListView32::SetColumnWidth(int column, int width)
{
    const int shown = ViewColumn(column);
    if (!m_list || shown < 0)
        return;
    // A window squeezed below the fixed columns asks for negative widths: the column just closes.
    m_list->header()->resizeSection(shown, std::max(width, 0));
}

int SysListView32::ColumnWidth(int column) const
{
    const int shown = ViewColumn(column);
    return m_list && shown >= 0 ? m_list->header()->sectionSize(shown) : 0;
}

void SysListView32::SetColumnHidden(int column, bool hidden)
{
    if (const int shown = ViewColumn(column); m_list && shown >= 0)
        m_list->setColumnHidden(shown, hidden);
}

void SysListView32::MoveColumn(int column, int to)
{
    const int from = ViewColumn(column);
    const int place = ViewColumn(to);
    if (m_list && from >= 0 && place >= 0)
        m_list->header()->moveSection(m_list->header()->visualIndex(from),
                                      m_list->header()->visualIndex(place));
}

void SysListView32::SetColumnAccessibleName(int column, const QString& name)
{
    if (SourceModel* source = model())
        source->SetAccessibleName(ViewColumn(column), name);
    else if (QTreeWidget* list = tree(); list && column >= 0 && column < ColumnCount())
        list->headerItem()->setData(column, Qt::AccessibleTextRole, name);
}

void SysListView32::SetMultiSelect(bool enabled)
{
    if (m_list)
        m_list->setSelectionMode(enabled ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
}

void SysListView32::ClearItems()
{
    if (QTreeWidget* list = tree())
        list->clear();
    else
        RowsChanged();
}

void SysListView32::RowsChanged()
{
    SourceModel* source = model();
    if (!source)
        return;
    source->Reset();
    // A redraw starts at the top, as refilling the rows did; the view alone would keep its offset.
    if (QTreeView* view = listView()) {
        view->verticalScrollBar()->setValue(0);
        view->horizontalScrollBar()->setValue(0);
    }
}

bool SysListView32::DeleteItem(int row)
{
    QTreeWidget* list = tree();
    if (!list)
        return false;
    QTreeWidgetItem* item = list->takeTopLevelItem(row);
    delete item;
    return item != nullptr;
}

int SysListView32::AddItem(const QString& text, int index, [[maybe_unused]] int state)
{
    QTreeWidget* list = tree();
    if (!list)
        return -1;
    const int count = ItemCount();
    if (index == -1 || index > count)
        index = count;
    if (index < 0)
        return -1;
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    item->setText(0, text);
    list->insertTopLevelItem(index, item);
    return index;
}

void SysListView32::SetItemText(int row, int column, const QString& text)
{
    QTreeWidget* list = tree();
    if (!list || column < 0 || (column > 0 && column >= ColumnCount()))
        return;
    if (QTreeWidgetItem* item = list->topLevelItem(row))
        item->setText(column, text);
}

QString SysListView32::GetItemText(int row, int column) const
{
    if (const SourceModel* source = model())
        return source->Text(row, column);
    // Column 0 is the row's own text and exists even before any column does.
    QTreeWidget* list = tree();
    if (!list || column < 0 || (column > 0 && column >= ColumnCount()))
        return QString();
    const QTreeWidgetItem* item = list->topLevelItem(row);
    return item ? item->text(column) : QString();
}

bool SysListView32::IsItemSelected(int row) const
{
    if (const SourceModel* source = model())
        return row >= 0 && row < source->rowCount() && m_list->selectionModel()->isRowSelected(row, {});
    const QTreeWidget* list = tree();
    const QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    return item && item->isSelected();
}

int SysListView32::ItemCount() const
{
    if (const SourceModel* source = model())
        return source->rowCount();
    const QTreeWidget* list = tree();
    return list ? list->topLevelItemCount() : 0;
}

int SysListView32::ColumnCount() const
{
    if (const SourceModel* source = model())
        return source->SourceColumnCount();
    return m_list ? m_list->model()->columnCount() : 0;
}

bool SysListView32::SelectRow(int row)
{
    if (!m_list || row < 0 || row >= ItemCount())
        return false;
    const QModelIndex index = m_list->model()->index(row, 0);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_list->scrollTo(index);
    return true;
}

int SysListView32::SelectedIndex() const
{
    if (!m_list)
        return -1;
    // Whole rows are selected: the ranges name them without listing every cell.
    int lowest = -1;
    const QItemSelection selected = m_list->selectionModel()->selection();
    for (const QItemSelectionRange& range : selected)
        if (range.isValid() && (lowest < 0 || range.top() < lowest))
            lowest = range.top();
    return lowest;
}

QTreeWidget* SysListView32::listWidget() const
{
    return tree();
}

QTreeView* SysListView32::listView() const
{
    return m_list.data();
}

} // namespace memvela
