// SysListView32: the report-style list of the main window, a QTreeWidget behind a small set of row and
// column operations, with its clicks turned into the five events Click, DBClick, RClick, ColumnClick and
// TKeyDown. It keeps no copy of rows or texts; they live in the widget. A list given a RowSource instead
// holds no rows at all: it asks the source for the texts of the rows it paints.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>

class QAbstractItemModel;
class QFontMetrics;
class QTreeView;
class QTreeWidget;
class QWidget;

namespace memvela {

class SourceModel;

class SysListView32 : public QObject {
    Q_OBJECT
public:
    // Column formats of AddColumn.
    static constexpr int kFormatLeft = 0;
    static constexpr int kFormatRight = 1;
    static constexpr int kFormatCenter = 2;

    // What a cell too narrow for text shows when its last keptTail characters must stay whole: the front
    // shortened with "…" to leave room for them; text itself when it fits in width pixels.
    static QString ElideKeepingTail(const QString& text, int keptTail, const QFontMetrics& metrics,
                                    int width);

    // The face the list is drawn in, then the Song faces that stand in for it where it is missing.
    static const QStringList& fontFamilies();

    // Where a list without items of its own reads its rows. Texts are asked for while painting, so they
    // must be cheap and must not change the source.
    class RowSource {
    public:
        virtual ~RowSource() = default;
        virtual int RowCount() const = 0;
        // Only asked for rows below RowCount and existing columns.
        virtual QString Text(int row, int column) const = 0;
        // How many characters at the end of a cell's text stay whole when the cell is too narrow: the
        // front is shortened with "…" instead (0: the end is shortened, as for any cell).
        virtual int KeptTail(int /*row*/, int /*column*/) const { return 0; }
    };

    explicit SysListView32(QObject* parent = nullptr);
    ~SysListView32() override;

    // Creates the list as a child of host at the given place and size. The id and the extra style bits
    // have no counterpart in the widget and are not used. Without a host no list is made and every other
    // operation yields 0, false, "" or -1.
    void CreateListView(QWidget* host, int id, int x, int y, int width, int height, int style);
    // Gives the list the host's size, keeping its position; false when there is no list.
    bool FitToParent();
    void SetFontSize(int16_t size);
    // Inserts a column at index (negative or past the end: appended). Always 0.
    int AddColumn(const QString& caption, int index, int format, int width);
    void SetMultiSelect(bool enabled);
    void ClearItems();
    // Inserts a row whose column 0 holds text at index (-1 or past the end: appended); the row's index, or
    // -1 when nothing was inserted. The list has no state images, so state has nothing to act on.
    int AddItem(const QString& text, int index, int state);
    void SetItemText(int row, int column, const QString& text);
    // The text exactly as stored; "" for a row or column that does not exist.
    QString GetItemText(int row, int column) const;
    bool IsItemSelected(int row) const;
    int ItemCount() const;
    void SetColumnWidth(int column, int width);
    int ColumnWidth(int column) const;
    void SetColumnHidden(int column, bool hidden);
    // Shows column where `to` is now shown, `to` moving on by one.
    void MoveColumn(int column, int to);
    // The view's column that shows a column of the list; -1 for a source's key, which has none.
    int ViewColumn(int column) const;
    // What a screen reader says for a column's header, where the caption is blank or says too little.
    void SetColumnAccessibleName(int column, const QString& name);

    // Makes row the only selected row and the current one, scrolled into view; false when there is no
    // such row.
    bool SelectRow(int row);
    // The lowest selected row, -1 when none is.
    int SelectedIndex() const;
    int ColumnCount() const;

    // The widget itself, for layout and tests; null before CreateListView or after the host is gone.
    QTreeWidget* listWidget() const;

    // Rows from a source (not owned; it must outlive the list) instead of items. Takes effect at
    // CreateListView, so it is called before. The list then adds no items (AddItem gives -1, SetItemText
    // does nothing), reads every text from the source, and ClearItems shows the source's rows afresh;
    // listWidget() stays null and listView() is the widget. Its first column is the row's key: read
    // from the source (GetItemText(row, 0)) but given no column in the view, where a screen reader
    // would read it out; the view's column c is the list's column c + 1 (ViewColumn).
    void SetRowSource(const RowSource* source);
    // The source's rows changed: the list shows them afresh, with no row selected.
    void RowsChanged();
    // The widget in either form.
    QTreeView* listView() const;

signals:
    void Click(int ItemIndex);
    void DBClick(int ItemIndex);
    void RClick(int ItemIndex);
    void ColumnClick(int Column);
    void TKeyDown();

private:
    bool HookParent(QWidget* host);
    void SetExtendedStyle();
    bool DeleteItem(int row);

    QPointer<QWidget> m_parent; // the hooked host
    QPointer<QTreeView> m_list;
    QTreeWidget* tree() const;  // the item form, null for a list over a source
    SourceModel* model() const; // the source form's model, null for the item form
    const RowSource* m_source = nullptr;
};

} // namespace memvela
