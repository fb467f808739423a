// GridTable: QTableView's row geometry computed from one row height, so that
// a grid of millions of rows holds nothing per row (see gridctrl.h).
#include "gridview/gridctrl.h"

#include <QHeaderView>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>
#include <climits>

namespace {

// Brings a 64-bit pixel value into int range for Qt's int-based geometry. Stopping at half of
// INT_MIN and INT_MAX leaves callers room to add a row height or a widget offset without overflow.
// For example, row 100,000,000 at 20 px starts at pixel 2,000,000,000, which is returned as
// 1,073,741,823 when the view is at the top.
int clamp_int(qint64 v)
{
    return int(std::clamp<qint64>(v, INT_MIN / 2, INT_MAX / 2));
}

} // namespace

GridTable::GridTable(QWidget *parent) : QTableView(parent), m_rowless(new QStandardItemModel(0, 0, this))
{
    // With no sections in its model the vertical header keeps no size or position per row. Code in
    // this class must therefore take row geometry from m_rowHeight and the scroll bar and never
    // from this header.
    verticalHeader()->setModel(m_rowless);
}

void GridTable::setModel(QAbstractItemModel *model)
{
    // The connections are held as handles because they end in a lambda, which cannot be
    // disconnected by method name. Left in place, a replaced model that lives on would still
    // trigger updates here.
    for (const QMetaObject::Connection &connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    // QTableView::setModel would give the vertical header the model's rows
    // (a record each): it keeps its own, row-less model.
    horizontalHeader()->setModel(model);
    // The base of QTableView is called directly, so everything QTableView::setModel does for the
    // horizontal header has to be done by hand, as on the line before.
    QAbstractItemView::setModel(model);
    verticalHeader()->setModel(m_rowless);
    if (model) {
        // The vertical header would announce a change of the row count.
        const auto rows_changed = [this] {
            // The scroll range comes first: the repaints below start from the scroll value, which
            // must already fit the new row count. The header's viewport is a separate widget, so
            // updating the table's does not repaint it.
            updateGeometries();
            viewport()->update();
            verticalHeader()->viewport()->update();
        };
        m_modelConnections = {connect(model, &QAbstractItemModel::rowsInserted, this, rows_changed),
                              connect(model, &QAbstractItemModel::rowsRemoved, this, rows_changed),
                              connect(model, &QAbstractItemModel::modelReset, this, rows_changed),
                              connect(model, &QAbstractItemModel::layoutChanged, this, rows_changed)};
    }
}

void GridTable::setSelectionModel(QItemSelectionModel *selectionModel)
{
    // As QTableView's, without the vertical header (its model is another).
    horizontalHeader()->setSelectionModel(selectionModel);
    QAbstractItemView::setSelectionModel(selectionModel);
}

void GridTable::setUniformRowHeight(int height)
{
    // The height is a divisor in rowAt, updateGeometries, moveCursor and the painting code, so it
    // must stay at least 1.
    height = std::max(1, height);
    if (height == m_rowHeight)
        return;
    m_rowHeight = height;
    // The scroll value is kept, not the top row. With ScrollPerItem the same row stays on top;
    // with ScrollPerPixel a value of 1000 means row 50 at 20 px but row 40 at 25 px.
    updateGeometries();
    viewport()->update();
    verticalHeader()->viewport()->update();
}

// Asks the model each time, so there is no cached count to keep in step. Without a model the
// answer is 0, which makes the range checks in the other methods fail before they use the model.
int GridTable::dataRowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// The content pixel shown at the viewport's top edge, on which the other row calculations are
// based. The scroll value counts rows with ScrollPerItem and pixels otherwise: value 50 at 20 px
// gives 1000 in the first mode and 50 in the second. It is 64-bit because the product can exceed
// int.
qint64 GridTable::topPixel() const
{
    const qint64 value = verticalScrollBar()->value();
    return verticalScrollMode() == ScrollPerItem ? value * m_rowHeight : value;
}

int GridTable::verticalOffset() const
{
    return clamp_int(topPixel());
}

// Divides the content pixel by the row height. With the top at pixel 1000 and rows of 20 px, y =
// 35 is pixel 1035 and so row 51. A y above the viewport or below the last row gives -1.
int GridTable::rowAt(int y) const
{
    const qint64 pixel = topPixel() + y;
    if (y < 0 || pixel < 0)
        return -1;
    const qint64 row = pixel / m_rowHeight;
    return row < dataRowCount() ? int(row) : -1;
}

// The inverse of rowAt, also valid for rows out of view: with the top at 1010 and rows of 20 px,
// row 51 is at 10 and row 50 at -10. A row that does not exist gives -1, which can also be a real
// position of a row partly scrolled out, so callers check the row first.
int GridTable::rowViewportPosition(int row) const
{
    if (row < 0 || row >= dataRowCount())
        return -1;
    return clamp_int(qint64(row) * m_rowHeight - topPixel());
}

int GridTable::rowHeight(int row) const
{
    return row >= 0 && row < dataRowCount() ? m_rowHeight : 0;
}

// The same answer for every row, so resizing to contents never measures cells or loads their data.
int GridTable::sizeHintForRow(int) const
{
    return m_rowHeight;
}

// Rows cannot be hidden in this view. The column alone decides, as the vertical header has no
// section that could be asked.
bool GridTable::isIndexHidden(const QModelIndex &index) const
{
    return isColumnHidden(index.column());
}

QModelIndex GridTable::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    if (row < 0 || column < 0 || !model())
        return QModelIndex();
    return model()->index(row, column, rootIndex());
}

// The cell without its grid line, which takes the last pixel on the right and at the bottom: a
// column of 100 px and a row of 20 px give 99 by 19. An index of another model or parent, or in a
// hidden column, gives an empty rectangle. A cell scrolled out of view still gets its rectangle,
// outside the viewport.
QRect GridTable::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || isIndexHidden(index))
        return QRect();
    const int grid = showGrid() ? 1 : 0;
    return QRect(columnViewportPosition(index.column()), rowViewportPosition(index.row()),
                 columnWidth(index.column()) - grid, m_rowHeight - grid);
}

// Takes the horizontal scrolling from QTableView and works out the vertical target from the row
// number alone, in the units of the current scroll mode. EnsureVisible moves the view no further
// than needed and leaves the target at the old value when the row is already in view.
void GridTable::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return;
    QScrollBar *bar = verticalScrollBar();
    const int value = bar->value();
    {
        // The horizontal part is QTableView's; its vertical part would ask
        // the vertical header.
        const QSignalBlocker blocker(bar);
        QTableView::scrollTo(index, hint);
        // Restored while signals are still blocked, so listeners never see the value that
        // QTableView computed from a header without sections.
        bar->setValue(value);
    }
    const qint64 row = index.row(), height = m_rowHeight, view = viewport()->height();
    qint64 target = value;
    if (verticalScrollMode() == ScrollPerItem) {
        // Only whole rows count. A view of 210 px fits 10 rows of 20 px; with row 10 on top, row
        // 25 lies past the end (25 >= 10 + 10) and the target is 25 - 10 + 1 = 16, which shows
        // rows 16 to 25. The minimum of 1 covers a view lower than one row.
        const qint64 fit = std::max<qint64>(1, view / height);
        if (hint == PositionAtTop || (hint == EnsureVisible && row < value))
            target = row;
        else if (hint == PositionAtBottom || (hint == EnsureVisible && row >= value + fit))
            target = row - fit + 1;
        else if (hint == PositionAtCenter)
            target = row - fit / 2;
    } else {
        // The same choice in pixels. Row 25 at 20 px spans 500 to 520; with value 200 and a view
        // of 210 px its bottom is past 410, so the target is 520 - 210 = 310. Centring gives 500 -
        // (210 - 20) / 2 = 405.
        const qint64 top = row * height, bottom = top + height;
        if (hint == PositionAtTop || (hint == EnsureVisible && top < value))
            target = top;
        else if (hint == PositionAtBottom || (hint == EnsureVisible && bottom > value + view))
            target = bottom - view;
        else if (hint == PositionAtCenter)
            target = top - (view - height) / 2;
    }
    // Clamped while still 64-bit, so the cast to int cannot lose digits. Signals are enabled again
    // here, and a changed value scrolls the view through scrollContentsBy.
    bar->setValue(int(std::clamp<qint64>(target, bar->minimum(), bar->maximum())));
    update(index);
}

// Works out where a cursor key leads without changing the current cell. Rows are plain arithmetic
// on the row count; columns are walked in visual order, so moved and hidden columns behave as they
// look on screen. An invalid index means there is no cell to go to.
QModelIndex GridTable::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QAbstractItemModel *m = model();
    const int rows = dataRowCount();
    const QHeaderView *hh = horizontalHeader();
    const int visualColumns = hh->count();
    if (!m || rows == 0 || visualColumns == 0)
        return QModelIndex();
    // The next shown column at or after (step 1) or before (step -1) a
    // visual position; -1 when none.
    const auto shown = [hh, visualColumns](int visual, int step) {
        // A start outside the range ends the loop at once, so callers may pass visual - 1 or
        // visual + 1 unchecked: left of the first column this is shown(-1, -1), which gives -1.
        for (; visual >= 0 && visual < visualColumns; visual += step)
            if (!hh->isSectionHidden(hh->logicalIndex(visual)))
                return visual;
        return -1;
    };
    const int firstColumn = shown(0, 1), lastColumn = shown(visualColumns - 1, -1);
    if (firstColumn < 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    // Without a current cell, whatever key was pressed leads to the first shown cell of row 0.
    if (!current.isValid())
        return m->index(0, hh->logicalIndex(firstColumn), rootIndex());

    int row = current.row();
    int visual = hh->visualIndex(current.column());
    // At least one row, so the page keys still move in a view lower than a row.
    const int page = std::max(1, viewport()->height() / m_rowHeight);
    switch (cursorAction) {
    case MoveUp:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
        row = std::min(rows - 1, row + 1);
        break;
    case MovePageUp:
        row = std::max(0, row - page);
        break;
    case MovePageDown:
        // The sum is formed in 64 bits because a row near INT_MAX plus a page would overflow int;
        // the smaller of the two always fits.
        row = int(std::min<qint64>(rows - 1, qint64(row) + page));
        break;
    case MoveLeft: {
        const int left = shown(visual - 1, -1);
        visual = left < 0 ? visual : left;
        break;
    }
    case MoveRight: {
        const int right = shown(visual + 1, 1);
        visual = right < 0 ? visual : right;
        break;
    }
    // Steps back cell by cell and wraps: from the first shown column to the last one of the row
    // above, and from row 0 to the last row. MoveNext is the mirror image: with 3 rows, the last
    // column of row 2 leads to the first column of row 0.
    case MovePrevious: {
        const int left = shown(visual - 1, -1);
        if (left >= 0) {
            visual = left;
        } else {
            visual = lastColumn;
            row = row > 0 ? row - 1 : rows - 1;
        }
        break;
    }
    case MoveNext: {
        const int right = shown(visual + 1, 1);
        if (right >= 0) {
            visual = right;
        } else {
            visual = firstColumn;
            row = row + 1 < rows ? row + 1 : 0;
        }
        break;
    }
    case MoveHome:
        visual = firstColumn;
        if (modifiers & Qt::ControlModifier)
            row = 0;
        break;
    case MoveEnd:
        visual = lastColumn;
        if (modifiers & Qt::ControlModifier)
            row = rows - 1;
        break;
    }
    return m->index(row, hh->logicalIndex(visual), rootIndex());
}

// Selects the cells between two corners of a rectangle, which a drag up or to the left may give in
// reverse order; hence the min and max. If either corner is over no cell, the selection stays as
// it was.
void GridTable::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const QModelIndex tl = indexAt(QPoint(std::min(rect.left(), rect.right()), std::min(rect.top(), rect.bottom())));
    const QModelIndex br = indexAt(QPoint(std::max(rect.left(), rect.right()), std::max(rect.top(), rect.bottom())));
    if (!selectionModel() || !tl.isValid() || !br.isValid())
        return;
    const QHeaderView *hh = horizontalHeader();
    const int left = std::min(hh->visualIndex(tl.column()), hh->visualIndex(br.column()));
    const int right = std::max(hh->visualIndex(tl.column()), hh->visualIndex(br.column()));
    QItemSelection selection;
    // In unmoved order, neighbours on screen are neighbours in the model, and one range holds the
    // whole block. With columns shown as 0, 2, 1, a drag over the first two must select 0 and 2; a
    // single range from 0 to 2 would take in column 1 too, so each column gets its own range.
    if (!hh->sectionsMoved()) {
        selection.append(QItemSelectionRange(model()->index(tl.row(), hh->logicalIndex(left), rootIndex()),
                                             model()->index(br.row(), hh->logicalIndex(right), rootIndex())));
    } else {
        for (int v = left; v <= right; ++v) {
            const int column = hh->logicalIndex(v);
            selection.append(QItemSelectionRange(model()->index(tl.row(), column, rootIndex()),
                                                 model()->index(br.row(), column, rootIndex())));
        }
    }
    selectionModel()->select(selection, command);
}

QRegion GridTable::visualRegionForSelection(const QItemSelection &selection) const
{
    // Only the rows in view: a selection of millions of rows is one range.
    const int grid = showGrid() ? 1 : 0;
    const qint64 top = topPixel();
    // With the top at pixel 1000, rows of 20 px and a view of 210 px, the rows are 50 to 60. A
    // range of rows 0 to 999,999 is cut to these 11, and the height below is 220 px, so the int
    // product stays small.
    const qint64 firstRow = top / m_rowHeight;
    const qint64 lastRow = (top + viewport()->height()) / m_rowHeight;
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex() || !range.isValid())
            continue;
        const qint64 from = std::max<qint64>(range.top(), firstRow), to = std::min<qint64>(range.bottom(), lastRow);
        if (from > to)
            continue;
        const int y = rowViewportPosition(int(from));
        const int height = int(to - from + 1) * m_rowHeight;
        for (int column = range.left(); column <= range.right(); ++column) {
            if (isColumnHidden(column))
                continue;
            region += QRect(columnViewportPosition(column), y, columnWidth(column) - grid + 1, height);
        }
    }
    return region;
}

// Selects a whole row, or the rows from the anchor to it, as the mode and the pressed keys ask.
// Nothing happens when the selection settings cannot hold a row, such as single selection of
// items.
void GridTable::selectRow(int row)
{
    QAbstractItemModel *m = model();
    if (!m || !selectionModel() || row < 0 || row >= dataRowCount() || selectionBehavior() == SelectColumns ||
        (selectionMode() == SingleSelection && selectionBehavior() == SelectItems))
        return;
    // The column at the left edge becomes the current one, so that moving the current cell does
    // not scroll the view sideways.
    const int column = std::max(0, columnAt(0));
    const QModelIndex index = m->index(row, column, rootIndex());
    QItemSelectionModel::SelectionFlags command = selectionCommand(index);
    // NoUpdate moves the current cell without selecting; the selection is made once, by the select
    // call at the end.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // The anchor is the fixed end of a range. It stays put while the command carries Current,
    // which means the selection is being extended, and otherwise moves to this row.
    if (!(command & QItemSelectionModel::Current) || selectionMode() == SingleSelection)
        m_rowAnchor = row;
    // Toggle would flip each row between anchor and target by its own state. The state of the
    // given row decides for the whole range instead.
    if (selectionMode() != SingleSelection && command.testFlag(QItemSelectionModel::Toggle)) {
        command &= ~QItemSelectionModel::Toggle;
        command |= selectionModel()->isRowSelected(row, rootIndex()) ? QItemSelectionModel::Deselect
                                                                      : QItemSelectionModel::Select;
    }
    // The model may have lost rows since the anchor was set. With anchor 7 and row 3 the range is
    // 3 to 7; its single column is widened to full rows by the Rows flag.
    const int anchor = std::min(m_rowAnchor, dataRowCount() - 1);
    selectionModel()->select(QItemSelection(m->index(std::min(anchor, row), column, rootIndex()),
                                            m->index(std::max(anchor, row), column, rootIndex())),
                             command | QItemSelectionModel::Rows);
}

// The counterpart of selectRow with its own anchor. It needs at least one row, because a column is
// selected through the index of a cell in it: the row at the top edge, so the view does not jump
// vertically.
void GridTable::selectColumn(int column)
{
    QAbstractItemModel *m = model();
    const int columns = m ? m->columnCount(rootIndex()) : 0;
    if (!m || !selectionModel() || column < 0 || column >= columns || dataRowCount() == 0 ||
        selectionBehavior() == SelectRows || (selectionMode() == SingleSelection && selectionBehavior() == SelectItems))
        return;
    const int row = std::max(0, rowAt(0));
    const QModelIndex index = m->index(row, column, rootIndex());
    QItemSelectionModel::SelectionFlags command = selectionCommand(index);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (!(command & QItemSelectionModel::Current) || selectionMode() == SingleSelection)
        m_columnAnchor = column;
    if (selectionMode() != SingleSelection && command.testFlag(QItemSelectionModel::Toggle)) {
        command &= ~QItemSelectionModel::Toggle;
        command |= selectionModel()->isColumnSelected(column, rootIndex()) ? QItemSelectionModel::Deselect
                                                                            : QItemSelectionModel::Select;
    }
    const int anchor = std::min(m_columnAnchor, columns - 1);
    selectionModel()->select(QItemSelection(m->index(row, std::min(anchor, column), rootIndex()),
                                            m->index(row, std::max(anchor, column), rootIndex())),
                             command | QItemSelectionModel::Columns);
}

void GridTable::updateGeometries()
{
    QScrollBar *bar = verticalScrollBar();
    // Remembered before QTableView changes them, so that the signals at the end report just the
    // net change.
    const int oldValue = bar->value(), oldMin = bar->minimum(), oldMax = bar->maximum();
    {
        // QTableView sets the vertical range from its header (no sections):
        // the range is set here from the row count, the value kept.
        const QSignalBlocker blocker(bar);
        QTableView::updateGeometries();
        const qint64 rows = dataRowCount(), view = viewport()->height();
        if (verticalScrollMode() == ScrollPerItem) {
            const qint64 fit = std::max<qint64>(1, view / m_rowHeight);
            // The value is the top row, so the last position still fills the view: 100 rows with
            // 10 fitting give 0 to 90. In pixel mode the range is the content height less the
            // view, cut to what the int scroll bar can hold.
            bar->setRange(0, int(std::max<qint64>(0, rows - fit)));
            bar->setPageStep(int(fit));
            bar->setSingleStep(1);
        } else {
            bar->setRange(0, int(std::clamp<qint64>(rows * m_rowHeight - view, 0, INT_MAX)));
            bar->setPageStep(int(view));
            bar->setSingleStep(m_rowHeight);
        }
        bar->setValue(std::min(oldValue, bar->maximum()));
    }
    // Sent by hand once the blocker is gone, since setRange and setValue were silent. The scroll
    // area relies on them to show or hide the bar and to scroll its contents.
    if (bar->minimum() != oldMin || bar->maximum() != oldMax)
        emit bar->rangeChanged(bar->minimum(), bar->maximum());
    if (bar->value() != oldValue)
        emit bar->valueChanged(bar->value());
}

// dy comes in scroll bar units, rows or pixels: -3 rows at 20 px move the picture by -60 px. The
// horizontal part goes to QTableView with dy 0, so its row code has nothing to do.
void GridTable::scrollContentsBy(int dx, int dy)
{
    if (dx)
        QTableView::scrollContentsBy(dx, 0);
    if (dy) {
        const qint64 pixels = verticalScrollMode() == ScrollPerItem ? qint64(dy) * m_rowHeight : dy;
        // A move of a full view or more leaves no picture to reuse, so everything is repainted.
        // The test also ensures that the cast to int fits.
        if (std::abs(pixels) < viewport()->height())
            viewport()->scroll(0, int(pixels));
        else
            viewport()->update();
        // A plain update() does not move child widgets, so open editors are placed at their cells
        // again.
        updateEditorGeometries();
        verticalHeader()->viewport()->update();
    }
}

// Draws the cells that meet the exposed rectangle, then the grid lines over them. The cost depends
// on the exposed area and not on the number of rows.
void GridTable::paintEvent(QPaintEvent *event)
{
    QAbstractItemModel *m = model();
    const QHeaderView *hh = horizontalHeader();
    const int rows = dataRowCount();
    if (!m || rows == 0 || hh->count() == 0 || !itemDelegate())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int grid = showGrid() ? 1 : 0;
    QPainter painter(viewport());

    const QRect area = event->rect();
    const qint64 top = topPixel();
    // With the top at 1000 and rows of 20 px, an exposed strip from y = 30 to 69 covers pixels
    // 1030 to 1069, so rows 51 to 53 are drawn.
    const qint64 firstRow = std::max<qint64>(0, (top + std::max(0, area.top())) / m_rowHeight);
    const qint64 lastRow = std::min<qint64>(rows - 1, (top + std::max(0, area.bottom())) / m_rowHeight);
    int firstVisual = hh->visualIndexAt(area.left());
    int lastVisual = hh->visualIndexAt(area.right());
    // The header gives -1 for a position with no column, such as the empty area to the right of
    // the last one. The range is then widened to the first or last column.
    if (firstVisual < 0)
        firstVisual = 0;
    if (lastVisual < 0)
        lastVisual = hh->count() - 1;
    const bool focused = hasFocus() || viewport()->hasFocus();
    const QModelIndex current = currentIndex();
    const QItemSelectionModel *selection = selectionModel();

    for (qint64 row = firstRow; row <= lastRow; ++row) {
        const int y = rowViewportPosition(int(row));
        for (int visual = firstVisual; visual <= lastVisual; ++visual) {
            const int column = hh->logicalIndex(visual);
            if (hh->isSectionHidden(column))
                continue;
            const QModelIndex index = m->index(int(row), column, rootIndex());
            if (!index.isValid())
                continue;
            // A fresh copy for each cell, so that selected, disabled or focus state does not carry
            // over to the next.
            QStyleOptionViewItem opt = option;
            opt.rect = QRect(columnViewportPosition(column), y, columnWidth(column) - grid, m_rowHeight - grid);
            if (selection && selection->isSelected(index))
                opt.state |= QStyle::State_Selected;
            if (opt.state & QStyle::State_Enabled) {
                if (!(m->flags(index) & Qt::ItemIsEnabled)) {
                    opt.state &= ~QStyle::State_Enabled;
                    opt.palette.setCurrentColorGroup(QPalette::Disabled);
                } else {
                    opt.palette.setCurrentColorGroup(QPalette::Normal);
                }
            }
            if (focused && index == current)
                opt.state |= QStyle::State_HasFocus;
            // The row panel is drawn before the delegate paints, so the cell's content lies on top
            // of it.
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, opt, index);
        }
    }

    if (grid) {
        // The style returns the colour as the bits of an int, which is why it is cast to the
        // unsigned QRgb.
        const int gridHint = style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this);
        painter.setPen(QPen(QColor::fromRgba(static_cast<QRgb>(gridHint)), 1, gridStyle()));
        // The lines end with the cells and do not run on into empty space. Three rows of 20 px
        // with the view at the top end at pixel 59.
        const int right = std::min(area.right(), hh->length() - hh->offset() - 1);
        const int bottom = std::min<qint64>(area.bottom(), qint64(rows) * m_rowHeight - top - 1);
        for (qint64 row = firstRow; row <= lastRow; ++row) {
            const int y = rowViewportPosition(int(row)) + m_rowHeight - 1;
            painter.drawLine(area.left(), y, right, y);
        }
        for (int visual = firstVisual; visual <= lastVisual; ++visual) {
            const int column = hh->logicalIndex(visual);
            if (hh->isSectionHidden(column))
                continue;
            const int x = columnViewportPosition(column) + columnWidth(column) - 1;
            painter.drawLine(x, area.top(), x, bottom);
        }
    }
}
