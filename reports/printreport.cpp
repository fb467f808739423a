/*
 * Takes what the report view shows and lays it out on paper in two steps. shown_report gathers the
 * title, ranges, server, grid texts and, in chart mode, a drawing function into a printed_report;
 * draw_printed_report then draws from that value alone, on whichever paged device it is given.
 * Text is measured against that device before anything is drawn, because the column widths decide
 * the font size and the font size decides the line height and the page breaks. The table comes
 * first, its header row repeated on each page it runs to, and a chart gets a last page to itself.
 */
#include "reports/printreport.h"

#include "reports/report.h"
#include "reports/reportchart.h"
#include "reports/resultgrid.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QChart>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <vector>
#include <QCoreApplication>

namespace {

constexpr qreal BODY_POINTS = 9;
constexpr qreal MIN_BODY_POINTS = 4; // the smallest text a wide table is shrunk to
constexpr qreal CELL_PADDING = 0.6;  // of a text line's height, either side of a cell

// Widest text of each column: the header row in bold, the others in the font.
std::vector<qreal> column_widths(const QList<QStringList> &rows, const QFont &font, const QPaintDevice *device)
{
    // Row 0 is drawn in bold, which usually runs wider, so it is measured in bold too. Both
    // metrics take the device, which gives widths in the same units as the page rectangle.
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF metrics(font, device);
    const QFontMetricsF header_metrics(bold, device);
    std::vector<qreal> widths;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows[r];
        // Rows may differ in length: the result has as many columns as the longest row, and no
        // rows give no widths.
        if (widths.size() < size_t(row.size()))
            widths.resize(size_t(row.size()), 0);
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[size_t(c)] = std::max(widths[size_t(c)], (r == 0 ? header_metrics : metrics).horizontalAdvance(row[c]));
    }
    return widths;
}

} // namespace

QRectF chart_area(const QRectF &area, const QSize &size)
{
    // Keeps the divisions below from dividing by zero.
    if (size.isEmpty() || area.isEmpty())
        return area;
    // The smaller ratio makes both sides fit: 1100 x 700 in an area of 2200 x 2800 gives min(2, 4)
    // = 2, so 2200 x 1400 at the top left.
    const qreal scale = std::min(area.width() / size.width(), area.height() / size.height());
    return QRectF(area.left(), area.top(), size.width() * scale, size.height() * scale);
}

printed_report shown_report(const CGridCtrl &grid)
{
    const report_origin origin = report_shown_origin();
    printed_report report;
    report.title = QCoreApplication::translate("reportviews", view_entry(report_view()).print_title);
    if (report_chart_mode()) {
        // The lambda holds a share of the chart, which therefore lives until the last copy of the
        // lambda is gone.
        std::shared_ptr<QChart> chart(make_shown_report_chart());
        report.chart = [chart](QPainter &painter, const QRectF &area) {
            // Laid out at a screen-like size and drawn with its own ratio,
            // as wide as the page, at the top of its area.
            const QSize size(1100, 700);
            paint_chart(chart.get(), painter, chart_area(area, size), size);
        };
    }
    report.range = origin.range;
    report.previous_range = report_previous_range();
    report.server = origin.server;
    report.printed_at = QDateTime::currentDateTime();
    report.rows = result_grid_texts(grid);
    return report;
}

// Row 0 of report.rows is taken as the header. False means that painting could not begin or end,
// or that a new page failed; pages drawn before that may already be on the device.
bool draw_printed_report(QPagedPaintDevice &device, const printed_report &report)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRectF page(0, 0, device.width(), device.height());

    QFont heading_font = painter.font();
    heading_font.setPointSizeF(14);
    heading_font.setBold(true);
    QFont body_font = painter.font();
    body_font.setPointSizeF(BODY_POINTS);
    // A table wider than the page is drawn in a smaller font.
    std::vector<qreal> widths = column_widths(report.rows, body_font, &device);
    const qreal padding = QFontMetricsF(body_font, &device).height() * CELL_PADDING;
    qreal table_width = 0;
    for (qreal w : widths)
        table_width += w + 2 * padding;
    if (table_width > page.width()) {
        // A table 1.5 times the page width is set in 9 / 1.5 = 6 points. Past 2.25 times the 4
        // point minimum holds, and the table runs over the right edge. The widths are measured
        // again since they belong to the old font.
        body_font.setPointSizeF(std::max(MIN_BODY_POINTS, BODY_POINTS * page.width() / table_width));
        widths = column_widths(report.rows, body_font, &device);
    }
    QFont header_font = body_font;
    header_font.setBold(true);
    const QFontMetricsF body(body_font, &device);
    const qreal pad = body.height() * CELL_PADDING;
    const qreal line = body.height() * 1.4;

    QStringList lines = {
        QCoreApplication::translate("printreport", "Range: ") + report.range,
        QCoreApplication::translate("printreport", "Server: ") + (report.server.isEmpty() ? QCoreApplication::translate("printreport", "(not connected)") : report.server),
        QCoreApplication::translate("printreport", "Printed: ") + QLocale::system().toString(report.printed_at, QLocale::LongFormat),
    };
    if (!report.previous_range.isEmpty())
        lines.insert(1, QCoreApplication::translate("report", "Previous period: %1").arg(report.previous_range));

    int page_number = 1;
    qreal y = 0;
    // Advances x by the width plus two pads, the same sum as table_width, and moves y down one
    // line for the next row.
    const auto draw_row = [&](const QStringList &row, bool header) {
        painter.setFont(header ? header_font : body_font);
        qreal x = 0;
        for (qsizetype c = 0; c < row.size() && size_t(c) < widths.size(); ++c) {
            const QRectF cell(x + pad, y, widths[size_t(c)], line);
            // Labels to the left, figures to the right.
            painter.drawText(cell, Qt::AlignVCenter | (c == 0 ? Qt::AlignLeft : Qt::AlignRight), row[c]);
            x += widths[size_t(c)] + 2 * pad;
        }
        y += line;
        if (header)
            painter.drawLine(QPointF(0, y), QPointF(std::min(x, page.width()), y));
    };
    const auto draw_footer = [&] {
        painter.setFont(body_font);
        painter.drawText(QRectF(0, page.height() - line, page.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                         QCoreApplication::translate("printreport", "Page %1").arg(page_number));
    };

    painter.setFont(heading_font);
    const qreal heading_height = QFontMetricsF(heading_font, &device).height();
    painter.drawText(QRectF(0, 0, page.width(), heading_height), Qt::AlignLeft | Qt::AlignVCenter, report.title);
    y = heading_height * 1.5;
    painter.setFont(body_font);
    for (const QString &text : lines) {
        painter.drawText(QRectF(0, y, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += line;
    }
    y += line;

    // The footer takes the last line, and one more stays blank above it.
    const qreal bottom = page.height() - 2 * line; // above the footer
    for (qsizetype r = 0; r < report.rows.size(); ++r) {
        // The footer goes on the old page with its number, so it must be drawn before newPage and
        // before the count goes up.
        if (r > 0 && y + line > bottom) {
            draw_footer();
            if (!device.newPage()) {
                painter.end();
                return false;
            }
            ++page_number;
            y = 0;
            if (!report.rows.isEmpty())
                draw_row(report.rows.front(), true);
        }
        draw_row(report.rows[r], r == 0);
    }
    // The loop draws a footer only when it leaves a page, so the last table page, or a page
    // without rows, gets its own here.
    draw_footer();
    if (report.chart) {
        if (!device.newPage()) {
            painter.end();
            return false;
        }
        ++page_number;
        report.chart(painter, QRectF(0, 0, page.width(), page.height() - 2 * line));
        draw_footer();
    }
    return painter.end();
}
