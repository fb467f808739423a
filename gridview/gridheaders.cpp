/*
 * Draws the fixed cells around the data and the view that keeps the frozen columns in sight. The
 * column header leaves its drawing to QHeaderView, while the row header paints its own labels from
 * the grid's row positions, and the corner is a separate widget that passes its clicks to the
 * grid. Texts and colours come from the grid's cells, through the model's headerData or directly
 * for the corner. The frozen view shares the grid's model and selection, and follow() must run
 * again whenever the grid's layout or frozen count changes; it runs by itself only when a column
 * is resized.
 */
#include "gridview/gridparts.h"

#include <QScrollBar>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

GridHeader::GridHeader(Qt::Orientation orientation, CGridCtrl *grid) : QHeaderView(orientation, grid), g(grid) {}

// For the row header the width is the one the grid keeps in rowHeaderWidth, or 0 while the grid
// has no private data yet.
QSize GridHeader::sizeHint() const
{
    if (orientation() == Qt::Vertical)
        return QSize(g->d ? g->d->rowHeaderWidth : 0, defaultSectionSize());
    return QHeaderView::sizeHint();
}

QSize GridHeader::textSize(const QString &text) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = 0;
    opt.text = text;
    QFont bold = font();
    bold.setBold(true);
    opt.fontMetrics = QFontMetrics(bold);
    QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    // With header sorting on, every column gets room for the sort triangle, so sorting by it later
    // doesn't clip its text. A section 50 by 20 with a margin of 4 becomes 74 wide.
    if (orientation() == Qt::Horizontal && g->d->headerSort) {
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
        size.rwidth() += size.height() + margin;
    }
    return size;
}

// Paints only the row labels that touch the exposed area, so a virtual grid isn't asked for labels
// out of view.
void GridHeader::paintEvent(QPaintEvent *event)
{
    if (orientation() == Qt::Horizontal) {
        QHeaderView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int rows = g->model() ? g->model()->rowCount() : 0;
    const int height = g->uniformRowHeight();
    const int width = viewport()->width();
    int first = g->rowAt(std::max(0, area.top()));
    int last = g->rowAt(area.bottom());
    // rowAt gives -1 below the last row, so the area reaches past the rows and the last one ends
    // the loop. If first is -1 too, no label is drawn.
    if (last < 0)
        last = rows - 1;
    const QItemSelectionModel *selection = g->selectionModel();
    const QModelIndex current = g->currentIndex();
    const QFont plain = font();
    QFont bold = plain;
    bold.setBold(true);
    int end = 0; // below the last label drawn
    for (int row = first; row >= 0 && row <= last; ++row) {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        const QRect rect(0, g->rowViewportPosition(row), width, height);
        opt.rect = rect;
        opt.section = row;
        opt.orientation = Qt::Vertical;
        opt.textAlignment = defaultAlignment();
        opt.position = rows == 1      ? QStyleOptionHeader::OnlyOneSection
                       : row == 0        ? QStyleOptionHeader::Beginning
                       : row == rows - 1 ? QStyleOptionHeader::End
                                         : QStyleOptionHeader::Middle;
        bool highlighted = false;
        if (highlightSections() && selection) {
            // One selected cell highlights the label; only a fully selected row also looks
            // pressed.
            if (selection->rowIntersectsSelection(row, g->rootIndex())) {
                opt.state |= QStyle::State_On;
                highlighted = true;
            }
            if (selection->isRowSelected(row, g->rootIndex()))
                opt.state |= QStyle::State_Sunken;
        }
        // The current row's label is bold even when nothing in the row is selected.
        highlighted |= highlightSections() && current.isValid() && current.row() == row;
        QAbstractItemModel *m = g->model();
        // Text and both colours of one label are asked for in a row, before the next label, so the
        // grid's one-cell cache can answer them with a single display request.
        opt.text = m->headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
        const QVariant fg = m->headerData(row, Qt::Vertical, Qt::ForegroundRole);
        // A default colour arrives as an invalid QVariant, which doesn't convert, so the style's
        // own palette stays in force.
        if (fg.canConvert<QBrush>())
            opt.palette.setBrush(QPalette::ButtonText, qvariant_cast<QBrush>(fg));
        const QVariant bk = m->headerData(row, Qt::Vertical, Qt::BackgroundRole);
        if (bk.canConvert<QBrush>()) {
            // Both roles are set because the style decides which of them fills a section.
            opt.palette.setBrush(QPalette::Button, qvariant_cast<QBrush>(bk));
            opt.palette.setBrush(QPalette::Window, qvariant_cast<QBrush>(bk));
        }
        painter.setFont(highlighted ? bold : plain);
        style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
        end = rect.bottom() + 1;
    }
    // Fills what lies below the last row. With the labels ending at 60 and an exposed area from 40
    // to 99, the filler starts at 60 and is 40 high.
    if (end <= area.bottom() && (first < 0 || last == rows - 1)) {
        QStyleOption opt;
        opt.initFrom(this);
        opt.rect = QRect(0, std::max(end, area.top()), width, area.bottom() + 1 - std::max(end, area.top()));
        style()->drawControl(QStyle::CE_HeaderEmptyArea, &opt, &painter, this);
    }
}

GridCorner::GridCorner(CGridCtrl *grid) : QWidget(grid), g(grid) {}

void GridCorner::paintEvent(QPaintEvent *)
{
    // Drops the cached display request, so the corner's text and colours are asked for afresh at
    // each paint.
    g->d->invalidate();
    const CGridCell cell = g->cellForView(0, 0);
    QPainter painter(this);
    QStyleOptionHeader opt;
    opt.initFrom(this);
    opt.state |= QStyle::State_Raised;
    opt.rect = rect();
    opt.position = QStyleOptionHeader::OnlyOneSection;
    opt.orientation = Qt::Horizontal;
    opt.text = cell.text;
    opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (cell.bk != CLR_DEFAULT) {
        opt.palette.setBrush(QPalette::Button, to_qcolor(cell.bk));
        opt.palette.setBrush(QPalette::Window, to_qcolor(cell.bk));
    }
    if (cell.fg != CLR_DEFAULT)
        opt.palette.setBrush(QPalette::ButtonText, to_qcolor(cell.fg));
    style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
}

// Accepting the press keeps it from reaching the grid underneath and makes the release arrive
// here.
void GridCorner::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void GridCorner::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Dragging off the corner before letting go cancels the click.
    if (!rect().contains(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton)
        g->headerClicked(0);
    else if (event->button() == Qt::RightButton)
        g->sendRightClick(0, 0);
}

GridFrozen::GridFrozen(CGridCtrl *grid) : GridTable(grid), g(grid)
{
    setModel(grid->model());
    // Must come after setModel, which gives the view a fresh selection model; sharing the grid's
    // makes a selection in either view show in both.
    setSelectionModel(grid->selectionModel());
    setItemDelegate(grid->itemDelegate());
    // Keyboard focus stays with the grid, which handles the keys.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setSelectionBehavior(grid->selectionBehavior());
    setSelectionMode(grid->selectionMode());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scroll values are passed between the two views unchanged, so both must count in the same
    // unit, rows or pixels.
    setVerticalScrollMode(grid->verticalScrollMode());
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(true);
    horizontalHeader()->setFont(grid->horizontalHeader()->font());
    // The view must be opaque: the grid's own cells scroll beneath it.
    setAutoFillBackground(true);
    // The two connections don't loop, because setValue emits nothing when the value is already
    // set.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(), &QScrollBar::setValue);
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { follow(); });
}

void GridFrozen::follow()
{
    const int frozen = g->d->frozenCols;
    const int columns = model() ? model()->columnCount() : 0;
    QHeaderView *own = horizontalHeader();
    const QHeaderView *theirs = g->horizontalHeader();
    int width = 0;
    for (int c = 0; c < columns; ++c) {
        // The model is shared, so the columns past the frozen ones are hidden here rather than
        // missing.
        setColumnHidden(c, c >= frozen);
        if (c < frozen) {
            setColumnWidth(c, theirs->sectionSize(c));
            width += theirs->sectionSize(c);
        }
    }
    setUniformRowHeight(g->uniformRowHeight());
    own->setVisible(!theirs->isHidden());
    own->setFixedHeight(theirs->height());
    own->setSortIndicatorShown(theirs->isSortIndicatorShown());
    own->setSortIndicator(theirs->sortIndicatorSection(), theirs->sortIndicatorOrder());
    const QRect cells = g->viewport()->geometry();
    const int top = theirs->isHidden() ? cells.top() : theirs->y();
    // The view is a child of the grid, so the viewport's geometry can be used as it is. It starts
    // at the header's top to cover the header too: with the header at 0 and cells from 25 to 324,
    // it is 325 high.
    setGeometry(cells.left(), top, std::min(width, cells.width()), cells.bottom() + 1 - top);
    updateGeometries(); // the vertical range, before the value is taken
    verticalScrollBar()->setValue(g->verticalScrollBar()->value());
    // Stays hidden when freezing would leave no column to scroll: 3 frozen of 3 columns shows
    // nothing.
    setVisible(frozen > 0 && columns > frozen && width > 0);
    raise();
}
