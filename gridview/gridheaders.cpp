#include "gridview/gridparts.h"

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
