#pragma once
// The grid component: a QTableView-based grid addressed by grid row and column,
// the fixed row and column included. With one fixed row the horizontal header
// shows row 0, with one fixed column the vertical header shows column 0, and
// the corner shows cell (0, 0); with none, every row or column holds data (0 or
// 1 fixed rows and columns are supported).
//
// Virtual mode keeps no cell data: for every cell it draws (headers included)
// it sends GVN_GETDISPINFO to the parent, once per cell and paint, and only for
// the cells in view (forView set: the parent may leave a text out and redraw
// later); GetCell sends it with forView clear (the text is needed now). Normal
// mode stores texts and colours per cell (one buffer a row). Every row has one
// height, so the grid holds nothing per row of its own (see GridTable):
// millions of virtual rows cost what a hundred do.
//
// Notifications are plain records delivered synchronously to the parent
// window's NotifyReceiver::OnNotify: NM_CLICK (left button released over a
// data cell or a row label), NM_DBLCLK (a double click there, on a grid that
// is not editable), NM_RETURN (Enter, for the current cell), NM_RCLICK (right button released over a cell, a
// header or outside the cells), GVN_ODCACHEHINT (in virtual mode, before
// AutoSize and before each paint of the cells: the rows about to be asked
// for), GVN_GETDISPINFO, GVN_BEGINLABELEDIT / GVN_ENDLABELEDIT (around
// an in-place edit and each cell of a clear), GVN_SETTEXT (SetItemText on a
// virtual grid) and GVN_CLEARBEGIN / GVN_CLEAREND (around a clear).
#include "gridview/notify.h"

#include <QString>
#include <QTableView>
#include <cstdint>

// How a cell sorts (see SetSortKeyFunction): cells with a valid key come
// before the others in either direction and compare by number, then text;
// the others compare by text.
struct CGridSortKey {
    bool valid = false;
    int64_t number = 0;
    QString text;
};

// A snapshot of one cell (GetCell).
struct CGridCell {
    QString text;
    COLORREF bk = CLR_DEFAULT;
    COLORREF fg = CLR_DEFAULT;
    const QString &GetText() const { return text; }
};

class GridModel;
class StoredRow;

// A table view whose rows all have one height: a row's place is its number
// times that height, so the vertical extent is computed and nothing is held
// per row (QHeaderView keeps a record per section: its vertical header here
// has no sections, and the row labels are drawn for the rows in view only).
// The row functions below hide QTableView's, which would ask that header.
class GridTable : public QTableView {
public:
    explicit GridTable(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;

    int uniformRowHeight() const { return m_rowHeight; }
    void setUniformRowHeight(int height);

    int rowAt(int y) const;
    int rowViewportPosition(int row) const;
    int rowHeight(int row) const;
    // The whole row or column, from the anchor with Shift (as QTableView's).
    void selectRow(int row);
    void selectColumn(int column);

    QModelIndex indexAt(const QPoint &point) const override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    int sizeHintForRow(int row) const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;

    int dataRowCount() const;
    // The first pixel of the rows in view (64 bits: rows x height may pass 2^31).
    qint64 topPixel() const;

private:
    int m_rowHeight = 20;
    int m_rowAnchor = 0, m_columnAnchor = 0;
    QAbstractItemModel *m_rowless; // the vertical header's model: no rows
    QList<QMetaObject::Connection> m_modelConnections;
};

class CGridCtrl : public GridTable {
    Q_OBJECT
public:
    // Counts include the fixed row and column (row 0 is the header row).
    explicit CGridCtrl(int nRows = 0, int nCols = 0, int nFixedRows = 0, int nFixedCols = 0);
    ~CGridCtrl() override;

    // Makes the grid a child of parent with geometry rect, given as
    // QRect(x, y, width, height) in the parent's client pixels (from left, top,
    // right, bottom pass QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))),
    // remembers the control identifier and shows it. Notifications go to the
    // parent when it is a NotifyReceiver.
    bool Create(const QRect &rect, QWidget *parent, int nID);
    int GetDlgCtrlID() const;

    void SetVirtualMode(bool virtualMode);
    bool GetVirtualMode() const;

    bool SetRowCount(int nRows);
    bool SetColumnCount(int nCols);
    bool SetFixedRowCount(int nFixedRows);
    bool SetFixedColumnCount(int nFixedCols);
    int GetRowCount() const;
    int GetColumnCount() const;
    int GetFixedRowCount() const;
    int GetFixedColumnCount() const;

    void SetAutoSizeStyle(int style);
    void SetEditable(bool editable);
    bool IsEditable() const;
    void SetSingleRowSelection(bool on);
    void SetHeaderSort(bool on);
    void SetFixedRowSelection(bool on);

    // Fits column widths to the header and at most the first 100 data rows,
    // no column wider than MaxAutoColumnWidth, and the one row height to the
    // tallest of those rows (never below the default); in virtual mode one
    // GVN_ODCACHEHINT is sent first.
    void AutoSize();
    static constexpr int AUTO_WIDTH_CHARACTERS = 60;
    // A cell is measured and drawn from at most this many characters of its
    // text, followed by "…" when cut (wider than any column: an odd value of a
    // megabyte costs what a normal cell costs); copy, export, editing and the
    // tooltip keep the whole text.
    static constexpr int DRAW_CHARACTERS = 1000;
    static QString DrawnText(const QString &text);
    // The widest column AutoSize makes: 60 average characters of the grid's font.
    int MaxAutoColumnWidth() const;

    // Records the sort column and direction for the header triangle, clears the
    // selection and focus cell and, when nCol < column count, announces the sort
    // key +nCol (ascending) or -nCol by sortKeyChanged; reorders nothing. With a
    // sort key function (normal mode only) it reorders the data rows instead,
    // stable, and announces nothing.
    bool SortItems(int nCol, bool bAscending);
    // Records the sort column and direction for the header triangle alone (a
    // sort already in force on a new grid): nothing cleared or announced.
    void ShowSort(int nCol, bool bAscending);
    using SortKeyFunction = CGridSortKey (*)(const CGridCell &cell, int nCol);
    void SetSortKeyFunction(SortKeyFunction function);
    // Rows whose cell in column nCol has a text come after the others in
    // every order (-1: none; the default).
    void SetSortLastColumn(int nCol);
    // Sorts again by the recorded column and direction (rows added since).
    void Resort();
    int GetSortColumn() const;
    bool GetSortAscending() const;

    // Normal mode: stores the text. Virtual mode: stores nothing, sends
    // GVN_SETTEXT with the row, column and text, and returns false.
    bool SetItemText(int nRow, int nCol, const QString &text);
    QString GetItemText(int nRow, int nCol) const;
    // How the data cells' texts lie in their cells (left by default; right
    // for columns of figures).
    void SetDataAlignment(Qt::Alignment alignment);
    // The tooltip of column nCol's header (empty: none).
    void SetColumnToolTip(int nCol, const QString &tip);
    bool SetItemBkColour(int nRow, int nCol, COLORREF colour);
    bool SetItemFgColour(int nRow, int nCol, COLORREF colour);
    COLORREF GetItemBkColour(int nRow, int nCol) const;
    COLORREF GetItemFgColour(int nRow, int nCol) const;

    // Removes grid row nRow (ignored outside 0 .. rows - 1). Virtual mode: drops
    // the row's entry of the virtual row order and lowers every source row above
    // it (the data source is expected to have removed that source row). Normal
    // mode: drops the row's stored cells.
    bool DeleteRow(int nRow);
    // Source row shown at grid row nRow (-1 outside the rows). The order starts
    // as the identity and DeleteRow keeps it so; nothing reorders rows.
    int SourceRow(int nRow) const;

    // The cell's text and colours (a display request in virtual mode).
    CGridCell GetCell(int nRow, int nCol) const;

    // The selected cells as tab-separated text, one line per row (each
    // ended by LF), preceded by the header texts when whole columns are
    // selected; unselected cells inside the rows and columns are empty.
    // Whole rows of a normal-mode grid start with their fixed (label) cells
    // when these hold text.
    // At most max_rows rows (the first ones) when max_rows >= 0.
    QString SelectedText(int max_rows = -1) const;
    // Rows the selection spans (0 when none), without reading any cell.
    int SelectedRowSpan() const;
    // Ctrl+C and the context menus' "Copy": SelectedText on the clipboard.
    // A virtual grid copies at most COPY_ROW_LIMIT rows (each row may be a
    // read): beyond, the first COPY_ROW_LIMIT rows are copied and a message
    // says so.
    static constexpr int COPY_ROW_LIMIT = 10000;
    bool CopySelection();

    // Clear of the selected cells (Delete key, cut), framed by GVN_CLEARBEGIN
    // and GVN_CLEAREND; only when editable, and in virtual mode only when the
    // selection lies within one row.
    void CutSelectedText();

    // Grid cell under a point in this widget's coordinates, fixed cells (header
    // row, row-number column, corner) included, as QPoint(row, column): x() is
    // the row, y() the column; (-1, -1) outside every cell.
    QPoint CellAt(const QPoint &widgetPos) const;
    // Rectangle of a grid cell in this widget's coordinates (headers and corner
    // included); empty for a cell that does not exist. It may lie outside the
    // visible area when the grid is scrolled. To click a cell from outside, take
    // the child widget at its centre (childAt) and map the point to it.
    QRect CellRect(int nRow, int nCol) const;

    // The first n columns after the fixed one stay in view while the grid
    // scrolls sideways (drawn by a view over the grid's left edge, sharing its
    // cells, selection and header clicks). 0 (the default) freezes none.
    void SetFrozenColumnCount(int n);
    int GetFrozenColumnCount() const;

    // Schedules a repaint of every part (cells, both headers, corner); a plain
    // update() of the widget does not reach the headers.
    void Invalidate();
    // Repaints every part at once (display requests are made before it returns).
    void RedrawNow();
    // SetRedraw(false) before writing many cells: each change is then only
    // stored, and SetRedraw(true) tells the views once and repaints (a change
    // told cell by cell costs the views a notice each, tens of milliseconds
    // for a few thousand rows).
    void SetRedraw(bool allow);

    // Sends a notification to the parent; returns its result (0 when none).
    long SendNotify(NMHDR *header, int code) const;

    // Type-ahead search would read every row of a virtual grid: disabled.
    void keyboardSearch(const QString &search) override;

signals:
    // A header click or SortItems chose a sort: +column ascending, -column
    // descending (delivered before SortItems returns).
    void sortKeyChanged(int key);
    // A header click while header sorting is off (nothing sorted).
    void headerClickIgnored(int nCol);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override; // marks the drawing (painting_now)
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void updateGeometries() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    friend class GridModel;
    friend class GridHeader;
    friend class GridDelegate;
    friend class GridCorner;
    friend class GridFrozen;

    // Left presses and releases given to the grid's parts: whether a release
    // ends a press given here, and whether a double click's first click was
    // the grid's own.
    void notePress(const QMouseEvent *event);
    bool noteRelease(const QMouseEvent *event);
    bool ownDoubleClick(const QMouseEvent *event);
    void reshape(int rows, int cols, int fixedRows, int fixedCols, bool reset);
    void resizeStorage();
    void updateRowHeaderWidth();
    void selectWholeRow(int section);
    CGridCell request(int nRow, int nCol, bool forView) const;
    CGridCell cellForView(int nRow, int nCol) const;
    CGridCell storedCell(int nRow, int nCol) const;
    StoredRow *storedRowForWrite(int nRow, int nCol);
    void cellChanged(int nRow, int nCol);
    void headerClicked(int nCol);
    void showSortIndicator();
    void sortRows();
    void finishEdit(int nRow, int nCol, const QString &oldText, const QString &newText);
    void sendRightClick(int nRow, int nCol);
    void sendClick(int code, int nRow, int nCol);

    GridModel *m_model;
    struct Private;
    Private *d;
};
