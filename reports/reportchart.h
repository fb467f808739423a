#pragma once
// Charts of the report's views, drawn from the figures of the last run: by
// day (median and 90th percentile lines, the share within target on a second
// axis in %, the tests as light bars), by hour (median and 90th percentile
// bars, the share within target as a line), by test (the 90th percentile as
// horizontal bars, longest first, the median marked) and the distribution of
// the global TAT (histogram, cumulative share, median and 90th percentile
// marked). Durations on H:MM axes; the previous period dashed when compared.
#include "reports/reportviews.h"

#include <QSize>
#include <QString>

class CGridCtrl;
class QChart;
class QPainter;
class QPoint;
class QRectF;

struct report_figures;

// The chart of a view for the figures; `before` the previous period's or
// null. Its title names the view, the range and the server. The caller owns it.
QChart *make_report_chart(report_view_id view, const report_figures &now, const report_figures *before, const QString &range,
                          const QString &server);
// The views' chart builders (the views table names them).
void chart_by_hour(QChart *chart, const report_figures &now, const report_figures *before);
void chart_by_test(QChart *chart, const report_figures &now, const report_figures *before);
void chart_by_day(QChart *chart, const report_figures &now, const report_figures *before);
void chart_distribution(QChart *chart, const report_figures &now, const report_figures *before);

// The chart of the shown view of the window's last run (its range and server).
QChart *make_shown_report_chart();

// The test codes the test chart shows at most (the longest).
inline constexpr int CHART_MAX_CODES = 30;

// Draws the chart laid out at `size` (logical pixels) into the target
// rectangle of the painter.
void paint_chart(QChart *chart, QPainter &painter, const QRectF &target, const QSize &size);
// Writes the chart as PNG or SVG (by the name's suffix, any case) at the
// size (logical pixels; a PNG has device_pixel_ratio pixels for each, the
// screen's, and says so in its resolution); false with a reason when the name
// has another suffix or the file can't be written.
bool write_chart_file(QChart *chart, const QString &path, const QSize &size, QString *error,
                      double device_pixel_ratio = 1.0);

// The report screen shows the chart of its view in place of the table.
bool report_chart_mode();
void set_report_chart_mode(bool on);
// The toggle's text: "Table / Chart".
QString report_chart_label();
// Lays the chart of the shown view over the report grid (made, drawn again
// or removed as the mode, the view or the figures change). Called by the
// report after every change of what its grid shows.
void report_chart_update(CGridCtrl *grid);
// The chart shown over the grid (null in table mode or without a grid).
QChart *shown_report_chart();
// Right-click on the chart: the main window's menu for it (export, print).
using chart_menu_hook = void (*)(CGridCtrl *grid, const QPoint &global_pos);
void set_report_chart_menu_hook(chart_menu_hook hook);
