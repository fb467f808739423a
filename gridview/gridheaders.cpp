#include "gridview/gridparts.h"

#include <QScrollBar>

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

GridHeader::GridHeader(Qt::Orientation orientation, CGridCtrl *grid) : QHeaderView(orientation, grid), g(grid) {}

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
    if (orientation() == Qt::Horizontal && g->d->headerSort) {
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
        size.rwidth() += size.height() + margin;
    }
    return size;
}

GridCorner::GridCorner(CGridCtrl *grid) : QWidget(grid), g(grid) {}

void GridCorner::paintEvent(QPaintEvent *)
{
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

void GridCorner::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void GridCorner::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!rect().contains(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton)
        g->headerClicked(0);
    else if (event->button() == Qt::RightButton)
        g->sendRightClick(0, 0);
}

GridFrozen::GridFrozen(CGridCtrl *grid) : QTableView(grid), g(grid)
{
    setModel(grid->model());
    setSelectionModel(grid->selectionModel());
    setItemDelegate(grid->itemDelegate());
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setSelectionBehavior(grid->selectionBehavior());
    setSelectionMode(grid->selectionMode());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(grid->verticalScrollMode());
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(true);
    horizontalHeader()->setFont(grid->horizontalHeader()->font());
    setAutoFillBackground(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(), &QScrollBar::setValue);
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { follow(); });
    connect(grid->verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { setRowHeight(section, size); });
}

void GridFrozen::follow()
{
    const int frozen = g->d->frozenCols;
    const int columns = model() ? model()->columnCount() : 0;
    QHeaderView *own = horizontalHeader();
    const QHeaderView *theirs = g->horizontalHeader();
    int width = 0;
    for (int c = 0; c < columns; ++c) {
        setColumnHidden(c, c >= frozen);
        if (c < frozen) {
            setColumnWidth(c, theirs->sectionSize(c));
            width += theirs->sectionSize(c);
        }
    }
    verticalHeader()->setDefaultSectionSize(g->verticalHeader()->defaultSectionSize());
    const int rows = std::min(model() ? model()->rowCount() : 0, 101);
    for (int r = 0; r < rows; ++r)
        setRowHeight(r, g->verticalHeader()->sectionSize(r));
    own->setVisible(!theirs->isHidden());
    own->setFixedHeight(theirs->height());
    own->setSortIndicatorShown(theirs->isSortIndicatorShown());
    own->setSortIndicator(theirs->sortIndicatorSection(), theirs->sortIndicatorOrder());
    verticalScrollBar()->setValue(g->verticalScrollBar()->value());
    const QRect cells = g->viewport()->geometry();
    const int top = theirs->isHidden() ? cells.top() : theirs->y();
    setGeometry(cells.left(), top, std::min(width, cells.width()), cells.bottom() + 1 - top);
    setVisible(frozen > 0 && columns > frozen && width > 0);
    raise();
}
