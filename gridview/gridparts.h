#pragma once
// The parts of the grid component behind CGridCtrl, shared by its files (not
// for users of the grid): the grid's private data, the model, the headers and
// corner, and the editing delegate.
#include <QHash>
#include <QVarLengthArray>
#include "gridview/gridctrl.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <vector>

inline QColor to_qcolor(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline QVariant brush_of(COLORREF c)
{
    if (c == CLR_DEFAULT)
        return QVariant();
    return QBrush(to_qcolor(c));
}

// A normal-mode row held as one buffer (one allocation a row, not a QString
// a cell): the number of cells, where each cell's text ends, the cells that
// have colours with their colours, then the texts in UTF-8 one after another;
// a text is made when its cell is read. An empty row has every cell at its
// default.
class StoredRow {
public:
    bool empty() const { return m_bytes.isEmpty(); }
    int columns() const;
    // Keeps the first `columns` cells, adds empty ones up to it.
    void resize(int columns);
    QString text(int column) const;
    void setText(int column, const QString &text);
    COLORREF bk(int column) const;
    COLORREF fg(int column) const;
    void setColours(int column, COLORREF bk, COLORREF fg);

private:
    struct colours {
        uint32_t column;
        COLORREF bk, fg;
    };
    // A row's parts while it is packed anew (on the stack for usual rows).
    using text_views = QVarLengthArray<QByteArrayView, 32>;
    using colour_list = QVarLengthArray<colours, 8>;
    uint32_t word(size_t index) const;
    uint32_t end(int column) const { return word(size_t(1 + column)); }
    int colourCount() const;
    colours colourAt(int i) const;
    const char *texts() const;
    // Packs the row anew from its parts (the texts as views, possibly into
    // the current buffer).
    void pack(const StoredRow::text_views &texts, const StoredRow::colour_list &colours);
    StoredRow::text_views textViews() const;
    StoredRow::colour_list allColours() const;
    QByteArray m_bytes;
};

class GridHeader;
class GridCorner;
class GridFrozen;

struct CGridCtrl::Private {
    int id = 0;
    int rows = 0, cols = 0, fixedRows = 0, fixedCols = 0;
    bool virtualMode = false;
    bool editable = true;
    bool singleRow = false;
    bool headerSort = false;
    bool fixedRowSelection = false;
    int autoSizeStyle = GVS_BOTH;
    int sortCol = -1;
    QHash<int, QString> columnTips; // header tooltips by grid column
    Qt::Alignment dataAlignment = Qt::AlignLeft | Qt::AlignVCenter; // the data cells' texts
    bool sortAsc = true;
    CGridCtrl::SortKeyFunction sortKey = nullptr;
    int sortLastCol = -1;
    // Set while the grid is being destroyed: an open editor is dropped, not committed.
    bool tearingDown = false;

    // Normal mode: stored cells per grid row; an empty row means every cell
    // of that row has the default text and colours.
    std::vector<StoredRow> cells;

    // The last cell read for the view (a display request in virtual mode, a
    // text made from its row's buffer in normal mode), so that the several
    // roles of one cell asked during one paint cost one read.
    mutable CGridCell cached;
    mutable int cachedRow = -1, cachedCol = -1;

    // SetRedraw(false) holds back the notice of each changed cell until
    // SetRedraw(true), which gives one notice for the whole grid.
    bool redrawHeld = false;
    bool changedWhileHeld = false;

    int measuredRowHeaderWidth = 0; // column 0 as measured by AutoSize
    int rowHeaderWidth = 0;         // width of the row-number header

    GridHeader *hh = nullptr;
    GridHeader *vh = nullptr;
    GridCorner *corner = nullptr;
    GridFrozen *frozen = nullptr; // the frozen columns' view, when any
    int frozenCols = 0;

    // The grid's own left clicks: a press given here (its release then
    // clicks), and whether the last press in the application was the press
    // of a click here. A double click is the grid's only when its first
    // click was (the platform makes one of any two quick presses in the
    // window, the first on another element included).
    bool leftPressedHere = false;
    bool clickedHere = false;

    void invalidate() const { cachedRow = cachedCol = -1; }
};

// Model: the data cells of the grid; the fixed row and column are the headers
// (gridmodel.cpp).
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(CGridCtrl *grid);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QVariant roleData(int r, int c, int role) const;

    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveColumns;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

private:
    CGridCtrl *g;
};

// Headers (gridheaders.cpp). The row-number header reports the width the grid
// measured instead of asking for the texts of the first and last sections
// (which would make display requests for rows that are not drawn).
class GridHeader : public QHeaderView {
public:
    GridHeader(Qt::Orientation orientation, CGridCtrl *grid);

    QSize sizeHint() const override;

    // Size of a header cell showing text, measured in bold: the section of
    // the current row or column is drawn bold (as QHeaderView measures too).
    QSize textSize(const QString &text) const;

protected:
    // The vertical header has no sections: it draws the labels of the rows
    // in view from the grid's row geometry.
    void paintEvent(QPaintEvent *event) override;

private:
    CGridCtrl *g;
};

// The top-left fixed cell (0, 0), drawn like a header section.
class GridCorner : public QWidget {
public:
    explicit GridCorner(CGridCtrl *grid);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CGridCtrl *g;
};

// The frozen columns: a view of the grid's own model and selection laid over
// the left edge of its cells, showing the first columns only, scrolled up and
// down with the grid (gridheaders.cpp).
class GridFrozen : public GridTable {
public:
    explicit GridFrozen(CGridCtrl *grid);
    // Columns, widths, row heights, header and place taken from the grid.
    void follow();

private:
    CGridCtrl *g;
};

// In-place editing with the begin/end notifications and title tips (gridedit.cpp).
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(CGridCtrl *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    CGridCtrl *g;
};
