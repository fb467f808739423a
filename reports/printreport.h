#pragma once
// The report on paper (a printer or a PDF file): a heading with its view, its
// range, the server and the time of printing, then the grid's texts as a
// table whose header row is repeated on every page.
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class CGridCtrl;
class QPagedPaintDevice;
class QPainter;
class QSize;

struct printed_report {
    QString title;           // "TAT report by hour", "... by test", "... by day", "TAT distribution"
    QString range;           // "01/11/2026 - 30/11/2026"
    QString previous_range;  // of the period compared with; empty without one
    QString server;
    QDateTime printed_at;
    QList<QStringList> rows; // the header row first
    // Draws the chart shown (on its own page after the table); empty when
    // the screen shows the table.
    std::function<void(QPainter &painter, const QRectF &area)> chart;
};

// Where a chart laid out at `size` is drawn in `area`: its ratio kept, as
// large as fits, at the area's top left.
QRectF chart_area(const QRectF &area, const QSize &size);

// The report as the grid shows it now (its view, its figures' range and server).
printed_report shown_report(const CGridCtrl &grid);

// Draws the report on the device's pages; false when the device can't be
// painted on (a file that can't be written, a printer that is gone).
bool draw_printed_report(QPagedPaintDevice &device, const printed_report &report);
