// Cell editing and the clear protocol: the in-place editor between
// GVN_BEGINLABELEDIT and GVN_ENDLABELEDIT, and a clear of the selected cells
// framed by GVN_CLEARBEGIN and GVN_CLEAREND.
#include "gridview/gridparts.h"
#include "kit/platform.h"
#include "kit/waiting.h"

#include <QClipboard>
#include <algorithm>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QToolTip>

GridDelegate::GridDelegate(CGridCtrl *grid) : QStyledItemDelegate(grid), g(grid) {}

// The index counts data cells only, so the fixed rows and columns are added to get grid
// coordinates: with one fixed row, model row 0 is grid row 1. The parent is asked before the
// editor exists, and a negative answer leaves the cell closed, since a null editor tells the view
// not to edit.
QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int r = index.row() + g->d->fixedRows, c = index.column() + g->d->fixedCols;
    NM_GRIDVIEW nm;
    nm.iRow = r;
    nm.iColumn = c;
    if (g->SendNotify(&nm.hdr, GVN_BEGINLABELEDIT) < 0)
        return nullptr;
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    // The view fills the editor again when the model reports a change to this cell. The property
    // marks the first fill, so later calls neither overwrite what the user has typed nor replace
    // the text setModelData compares with.
    if (!line || line->property("gridOldText").isValid())
        return;
    const QString text = g->GetCell(index.row() + g->d->fixedRows, index.column() + g->d->fixedCols).text;
    line->setProperty("gridOldText", text);
    line->setText(text);
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || g->d->tearingDown)
        return;
    const QString old = line->property("gridOldText").toString();
    const QString text = line->text();
    // An unchanged text is not stored and sends no GVN_ENDLABELEDIT, so a parent can see a begin
    // without an end.
    if (text == old)
        return;
    g->finishEdit(index.row() + g->d->fixedRows, index.column() + g->d->fixedCols, old, text);
}

bool GridDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text; // as drawn: at most DRAW_CHARACTERS
    const QWidget *widget = option.widget ? option.widget : view;
    const QRect textRect = widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int margin = widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // The tip appears only for a text too wide for its cell, margins included: with a margin of 3,
    // a text 95 wide needs 101 and gets a tip in a rectangle of 100.
    if (!text.isEmpty() && opt.fontMetrics.horizontalAdvance(text) + 2 * margin > textRect.width()) {
        // The drawn text may be cut short, so the tip reads the cell again for all of it.
        const QString whole = g->cellForView(index.row() + g->d->fixedRows, index.column() + g->d->fixedCols).text;
        QToolTip::showText(event->globalPos(), whole, view->viewport(), option.rect);
        return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

// The new text is stored before the parent is asked, so its handler already finds it in the grid;
// a negative answer puts oldText back. A handler may destroy the grid, hence the guarded pointer
// tested after each call out.
void CGridCtrl::finishEdit(int nRow, int nCol, const QString &oldText, const QString &newText)
{
    QPointer<CGridCtrl> self(this);
    SetItemText(nRow, nCol, newText);
    if (!self)
        return;
    NM_GRIDVIEW nm;
    nm.iRow = nRow;
    nm.iColumn = nCol;
    if (SendNotify(&nm.hdr, GVN_ENDLABELEDIT) < 0 && self)
        SetItemText(nRow, nCol, oldText);
    if (self)
        Invalidate();
}

void CGridCtrl::CutSelectedText()
{
    if (!d->editable)
        return;
    // A virtual grid clears within one row: every row touched reads its cells
    // (a block over a whole table would read all of it).
    if (d->virtualMode && SelectedRowSpan() > 1)
        return;
    // This is a copy, so a handler that selects other cells does not change the list of ranges
    // being walked.
    const QItemSelection selection = selectionModel()->selection();
    QPointer<CGridCtrl> self(this);
    NM_GRIDVIEW begin;
    // The answer is not looked at: a parent refuses a clear cell by cell, through
    // GVN_BEGINLABELEDIT.
    SendNotify(&begin.hdr, GVN_CLEARBEGIN);
    for (qsizetype i = 0; i < selection.size() && self; ++i) {
        const QItemSelectionRange &range = selection.at(i);
        for (int row = range.top(); row <= range.bottom() && self; ++row) {
            for (int col = range.left(); col <= range.right() && self; ++col) {
                bool seen = false;
                // Ranges can overlap, and a cell belongs to the first one that holds it. With rows
                // 0 to 2 and then 1 to 3 of one column, the second range handles row 3 only, so no
                // cell is announced twice.
                for (qsizetype j = 0; j < i && !seen; ++j)
                    seen = selection.at(j).contains(row, col, QModelIndex());
                if (seen)
                    continue;
                const int r = row + d->fixedRows, c = col + d->fixedCols;
                if (r >= d->rows || c >= d->cols)
                    continue;
                NM_GRIDVIEW nm;
                nm.iRow = r;
                nm.iColumn = c;
                if (SendNotify(&nm.hdr, GVN_BEGINLABELEDIT) < 0)
                    continue;
                const QString old = GetCell(r, c).text;
                // An empty cell has had its begin notice but gets no write and no end notice.
                if (old.isEmpty())
                    continue;
                SetItemText(r, c, QStringLiteral(""));
                NM_GRIDVIEW end;
                end.iRow = r;
                end.iColumn = c;
                // A refused clear is undone here in normal mode only; in virtual mode the grid
                // writes nothing back.
                if (SendNotify(&end.hdr, GVN_ENDLABELEDIT) < 0 && !d->virtualMode)
                    SetItemText(r, c, old);
            }
        }
    }
    if (!self)
        return;
    NM_GRIDVIEW finish;
    // Sent even when no cell was cleared, so a parent that opened something at GVN_CLEARBEGIN can
    // close it here.
    SendNotify(&finish.hdr, GVN_CLEAREND);
    if (self)
        Invalidate();
}

void CGridCtrl::paintEvent(QPaintEvent *event)
{
    const painting_scope painting;
    if (d->virtualMode) {
        // The rows about to be asked for, first.
        const int top = rowAt(0);
        if (top >= 0) {
            int bottom = rowAt(viewport()->height() - 1);
            // rowAt gives -1 below the last row, when the rows do not fill the viewport; the hint
            // then ends at the last row.
            if (bottom < 0)
                bottom = m_model->rowCount() - 1;
            GV_CACHEHINT hint;
            // Both ends are inclusive and in grid rows: with one fixed row, view rows 10 to 29 are
            // announced as 11 to 30.
            hint.minRow = top + d->fixedRows;
            hint.maxRow = bottom + d->fixedRows;
            hint.minCol = d->fixedCols;
            hint.maxCol = d->cols - 1;
            SendNotify(&hint.hdr, GVN_ODCACHEHINT);
        }
    }
    GridTable::paintEvent(event);
}

void CGridCtrl::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is masked out so that the keypad's Delete counts too. With Shift or Ctrl
    // held the key goes on to the tests below.
    if (event->key() == Qt::Key_Delete && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        CutSelectedText();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    // While an editor is open, Enter is passed on to the base class instead of being reported as
    // NM_RETURN.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && state() != EditingState &&
        currentIndex().isValid()) {
        const QModelIndex current = currentIndex();
        sendClick(NM_RETURN, current.row() + d->fixedRows, current.column() + d->fixedCols);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        CutSelectedText();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Counts from the first selected row to the last, gaps included: rows 2 and 10 alone give 9. No
// selection gives 0.
int CGridCtrl::SelectedRowSpan() const
{
    const QItemSelectionModel *model = selectionModel();
    if (!model)
        return 0;
    int top = -1, bottom = -1;
    for (const QItemSelectionRange &range : model->selection()) {
        top = top < 0 ? range.top() : std::min(top, range.top());
        bottom = std::max(bottom, range.bottom());
    }
    return top < 0 ? 0 : bottom - top + 1;
}

bool CGridCtrl::CopySelection()
{
    const int rows = SelectedRowSpan();
    if (d->virtualMode && rows > COPY_ROW_LIMIT) {
        message_box(QCoreApplication::translate("gridedit", "The selection spans %1 rows: at most %2 rows are copied. "
                                   "Export (Ctrl+S) writes the whole table.")
                        .arg(rows)
                        .arg(COPY_ROW_LIMIT),
                    MB_OK | MB_ICONERROR);
        return false;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(SelectedText());
    return true;
}

// Builds tab-separated lines over every row and column that has a selected cell, each line ended
// by a newline. No selection gives an empty string.
QString CGridCtrl::SelectedText() const
{
    const QItemSelectionModel *selection = selectionModel();
    if (!selection)
        return QString();
    const QModelIndexList indexes = selection->selectedIndexes();
    QList<int> rows, columns;
    for (const QModelIndex &index : indexes) {
        if (!rows.contains(index.row()))
            rows.append(index.row());
        if (!columns.contains(index.column()))
            columns.append(index.column());
    }
    // The indexes come in the order of the selection's ranges, not of the screen, so both lists
    // are sorted before the text is built.
    std::sort(rows.begin(), rows.end());
    std::sort(columns.begin(), columns.end());
    QStringList lines;
    // The header line is added only when each column involved is selected from top to bottom, and
    // it is read from grid row 0.
    bool whole_columns = !columns.isEmpty() && d->fixedRows > 0;
    for (int column : std::as_const(columns))
        whole_columns = whole_columns && selection->isColumnSelected(column, QModelIndex());
    if (whole_columns) {
        QStringList headers;
        for (int column : std::as_const(columns))
            headers << GetCell(0, column + d->fixedCols).text;
        lines << headers.join(QLatin1Char('\t'));
    }
    for (int row : std::as_const(rows)) {
        QStringList cells;
        // An unselected cell leaves an empty field to keep the columns aligned: "a" at (0, 0) and
        // "b" at (1, 1) give a line of "a" and a tab, then a line of a tab and "b".
        for (int column : std::as_const(columns))
            cells << (selection->isSelected(m_model->index(row, column))
                          ? GetCell(row + d->fixedRows, column + d->fixedCols).text
                          : QString());
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The base class would search the rows for typed characters and move the current cell; the empty
// body turns that off.
void CGridCtrl::keyboardSearch(const QString &) {}

