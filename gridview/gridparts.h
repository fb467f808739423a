#pragma once
// The parts of the grid component behind CGridCtrl, shared by its files (not
// for users of the grid): the grid's private data, the model, the headers and
// corner, and the editing delegate.
#include <QHash>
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
    // Set while the grid is being destroyed: an open editor is dropped, not committed.
    bool tearingDown = false;

    // Normal mode: stored cells per grid row; an empty row vector means every
    // cell of that row has the default text and colours.
    std::vector<std::vector<CGridCell>> cells;

    // Virtual mode: the last answered display request, so that the several
    // roles of one cell asked during one paint cost one request.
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
class GridFrozen : public QTableView {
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
