#pragma once
struct screen_element;

// Pane element ids of the report and alarm screens (the grid's control id is
// GRID_ID_BASE + the pane id).
inline constexpr int REPORT_PANE_ID = 3;
inline constexpr int ALARM_PANE_ID = 4;

// Creates the report or alarm grid on the first drawing after entry, moves it
// when the rectangle changes, redraws it. Always -1.
int show_result_grid(screen_element *element, int x, int y, int width, int height);
class CGridCtrl;
class QByteArray;
class QRect;
class QWidget;
#include <QList>
#include <QStringList>

// A report or alarm grid with its fixed texts, made the current pane's grid
// (no record listed yet); null for another id or when it can't be made.
CGridCtrl *create_result_grid(int pane_id, const QRect &rect, QWidget *parent);
// The texts of every row (the header row first) and every column, as shown.
QList<QStringList> result_grid_texts(const CGridCtrl &grid);
// The same rows for machines: the report's cells that show the run's texts
// in their form of report_machine_rows (English, ISO days), the alarm list's
// column names in English and its alarm time in ISO 8601 ("2027-01-04
// 23:30:34"); the other cells as shown.
QList<QStringList> result_grid_machine_rows(const CGridCtrl &grid);
// The report or alarm grid as CSV: the rows for machines above.
QByteArray result_grid_csv(const CGridCtrl &grid);
// The report or alarm grid as an .xlsx workbook for people: the texts as
// shown (the alarm time in ISO 8601), each cell typed by its column; false
// with the reason.
class QString;
bool write_result_grid_workbook(const CGridCtrl &grid, const QString &path, QString *error);
