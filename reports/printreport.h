#pragma once
// The report on paper (a printer or a PDF file): a heading with its view, its
// range, the server and the time of printing, then the grid's texts as a
// table whose header row is repeated on every page.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class CGridCtrl;
class QPagedPaintDevice;

struct printed_report {
    QString title;           // "TAT report by hour" or "TAT report by test"
    QString range;           // "01/11/2026 - 30/11/2026"
    QString server;
    QDateTime printed_at;
    QList<QStringList> rows; // the header row first
};

// The report as the grid shows it now (its view, its figures' range and server).
printed_report shown_report(const CGridCtrl &grid);

// Draws the report on the device's pages; false when the device can't be
// painted on (a file that can't be written, a printer that is gone).
bool draw_printed_report(QPagedPaintDevice &device, const printed_report &report);
