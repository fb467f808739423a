/*
 * Presents the grid to Qt's views without storing anything: indexes and header sections are
 * shifted by the fixed counts into grid coordinates, and roleData answers from the grid's cell.
 * Row and column counts are computed from the grid's at each call, so whoever changes those must
 * send the matching begin and end notices.
 */
#include "gridview/gridparts.h"

#include <algorithm>

GridModel::GridModel(CGridCtrl *grid) : QAbstractTableModel(grid), g(grid) {}

int GridModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, hence 0 under a valid parent. The lower bound covers a grid with
    // fewer rows than fixed ones.
    return parent.isValid() ? 0 : std::max(0, g->d->rows - g->d->fixedRows);
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : std::max(0, g->d->cols - g->d->fixedCols);
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Answered before any cell is read, so it costs no display request.
    if (role == Qt::TextAlignmentRole)
        return QVariant(int(g->d->dataAlignment));
    return roleData(index.row() + g->d->fixedRows, index.column() + g->d->fixedCols, role);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section < 0)
        return QVariant();
    int r, c;
    if (orientation == Qt::Horizontal) {
        // Without a fixed row there is no header text; the invalid value also replaces Qt's
        // default numbering.
        if (g->d->fixedRows == 0)
            return QVariant();
        r = 0;
        c = section + g->d->fixedCols;
    } else {
        if (g->d->fixedCols == 0)
            return QVariant();
        r = section + g->d->fixedRows;
        c = 0;
    }
    if (role == Qt::ToolTipRole) {
        // A column's meaning where one was given, else the full text of a
        // clipped header cell.
        if (orientation == Qt::Horizontal) {
            const QString tip = g->d->columnTips.value(c);
            if (!tip.isEmpty())
                return tip;
        }
        const QString text = g->cellForView(r, c).text;
        const QHeaderView *h = orientation == Qt::Horizontal ? g->horizontalHeader() : g->verticalHeader();
        const int room = orientation == Qt::Horizontal ? h->sectionSize(section) : h->width();
        // Allows 8 pixels beyond the text: 95 pixels of text in a section of 100 counts as
        // clipped.
        if (!text.isEmpty() && h->fontMetrics().horizontalAdvance(text) + 8 > room)
            return text;
        return QVariant();
    }
    return roleData(r, c, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (g->d->editable)
        f |= Qt::ItemIsEditable;
    return f;
}

// Display gets the shortened text, edit the whole one. Other roles return without reading the
// cell.
QVariant GridModel::roleData(int r, int c, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return CGridCtrl::DrawnText(g->cellForView(r, c).text);
    case Qt::EditRole:
        return g->cellForView(r, c).text;
    case Qt::BackgroundRole:
        return brush_of(g->cellForView(r, c).bk);
    case Qt::ForegroundRole:
        return brush_of(g->cellForView(r, c).fg);
    default:
        return QVariant();
    }
}
