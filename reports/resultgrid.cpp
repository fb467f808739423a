#include "reports/resultgrid.h"

#include "db/rowcache.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/csv.h"
#include "kit/platform.h"
#include "kit/translation.h"
#include "kit/workbook.h"
#include "reports/alarms.h"
#include "reports/report.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>

#include <new>

namespace {

constexpr int ALARM_TABLE_COLUMNS = 16;

void write_alarm_texts(CGridCtrl *grid)
{
    grid->SetItemText(0, ALARM_TIME_COLUMN, QCoreApplication::translate("resultgrid", "Alarm time"));
    const table_descriptor &current = table(TABLE_CURRENT);
    // The codes are the first columns (Order, Tube, Test), not repeated.
    for (int i = ALARM_FROZEN_COLUMNS; i < ALARM_TABLE_COLUMNS; ++i) {
        const char *name = i < current.column_count ? current.column_names[i] : nullptr;
        grid->SetItemText(0, ALARM_VALUE_COLUMN + i, name ? QString::fromUtf8(name) : QString(""));
        grid->SetColumnToolTip(ALARM_VALUE_COLUMN + i, name ? column_meaning(name) : QString());
    }
    grid->SetItemText(0, ALARM_ORDER_COLUMN, QCoreApplication::translate("resultgrid", "Order"));
    grid->SetItemText(0, ALARM_ORDER_COLUMN + 1, QCoreApplication::translate("resultgrid", "Tube"));
    grid->SetItemText(0, ALARM_ORDER_COLUMN + 2, QCoreApplication::translate("resultgrid", "Test"));
    grid->SetItemText(0, ALARM_STAGE_COLUMN, QCoreApplication::translate("resultgrid", "Stage"));
    grid->SetItemText(0, ALARM_THRESHOLD_COLUMN, QCoreApplication::translate("resultgrid", "Threshold"));
    grid->SetColumnToolTip(ALARM_STAGE_COLUMN, QCoreApplication::translate("resultgrid", "Stage - the stage the test waits for, or the step "
                                                              "whose duration reached its threshold"));
    grid->SetColumnToolTip(ALARM_THRESHOLD_COLUMN, QCoreApplication::translate("resultgrid", "Threshold - the one that stage is held against"));
    grid->SetItemText(0, ALARM_WAITING_COLUMN, QCoreApplication::translate("alarms", "Duration or wait"));
    grid->SetColumnToolTip(ALARM_TIME_COLUMN, QCoreApplication::translate("resultgrid", "Alarm time - when Quorvel first found the test late"));
    grid->SetItemText(0, ALARM_RISK_COLUMN, QCoreApplication::translate("resultgrid", "Risk"));
    grid->SetColumnToolTip(ALARM_RISK_COLUMN,
                           QCoreApplication::translate("resultgrid", "Risk - for a test no threshold has reached yet, the share "
                                                                     "of past tests of its code, at the same stage and as long "
                                                                     "in it, that went on past its target"));
    grid->SetColumnToolTip(ALARM_WAITING_COLUMN,
                           QCoreApplication::translate("alarms", "Duration or wait - what is held against the threshold "
                                                                 "beside it: the time since the test's last stage while "
                                                                 "its next stage has no time stamp yet, else the duration "
                                                                 "of the step that reached its threshold"));
}

void alarm_times_iso(QList<QStringList> &rows);

// Asks for a repaint of the grid's cells. Never a synchronous repaint: it
// would paint the drawing surface below the grid's frame as well, and a surface
// paint is a screen event, run again inside the current one. The viewport is
// opaque, so its repaint leaves the surface alone.
void redraw(CGridCtrl *grid)
{
    grid->viewport()->update();
}

} // namespace

CGridCtrl *create_result_grid(int pane_id, const QRect &rect, QWidget *parent)
{
    const bool report = pane_id == REPORT_PANE_ID;
    if (!report && pane_id != ALARM_PANE_ID)
        return nullptr;
    // The report grid is built without a fixed column and then given one, so
    // that its hour labels are fixed cells.
    CGridCtrl *grid = report ? new (std::nothrow) CGridCtrl(REPORT_ROWS, REPORT_COLUMNS, 1, 0)
                             : new (std::nothrow) CGridCtrl(1, ALARM_COLUMNS, 1, 0);
    if (!grid)
        return nullptr;
    if (!grid->Create(rect, parent, GRID_ID_BASE + pane_id)) {
        delete grid;
        return nullptr;
    }
    grid->SetEditable(false);
    grid->SetFixedRowCount(1);
    // The alarm list's codes are frozen columns instead.
    grid->SetFixedColumnCount(report ? 1 : 0);
    grid->SetAutoSizeStyle(GVS_BOTH);
    // Blocks of cells for copying (Shift+click, Shift+arrows, Ctrl+A).
    grid->SetSingleRowSelection(false);
    // The report's cells are figures: right-aligned, as on the printed page.
    if (report)
        grid->SetDataAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (report)
        report_pane_created(grid);
    else
        write_alarm_texts(grid);
    if (!report) {
        // Sorted by a click on a column name; longest waiting first.
        grid->SetHeaderSort(true);
        grid->SetSortKeyFunction(alarm_sort_key);
        // The tests at risk after the late ones.
        grid->SetSortLastColumn(ALARM_RISK_COLUMN);
    }
    grid->AutoSize();
    if (!report)
        grid->SetFrozenColumnCount(ALARM_FROZEN_COLUMNS);
    panes().current_grid = grid;
    if (!report)
        alarm_grid_created(grid);
    return grid;
}

int show_result_grid(screen_element *element, int x, int y, int width, int height)
{
    if (!element)
        return -1;
    if (!element->pane) {
        if (CGridCtrl *grid = create_result_grid(element->id, QRect(x, y, width, height), dialog_parent())) {
            element->pane = grid;
            publish_pane_rect(x, y, width, height);
        }
    } else {
        pane_state &pane = panes();
        if (x != pane.x || y != pane.y || width != pane.width || height != pane.height) {
            element->pane->setGeometry(x, y, width, height);
            publish_pane_rect(x, y, width, height);
        }
    }
    if (CGridCtrl *grid = panes().current_grid)
        redraw(grid);
    return -1;
}

QList<QStringList> result_grid_texts(const CGridCtrl &grid)
{
    QList<QStringList> rows;
    for (int r = 0; r < grid.GetRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            cells << grid.GetCell(r, c).text;
        rows << cells;
    }
    return rows;
}

QList<QStringList> result_grid_machine_rows(const CGridCtrl &grid)
{
    QList<QStringList> rows = result_grid_texts(grid);
    if (grid.GetDlgCtrlID() == GRID_ID_BASE + REPORT_PANE_ID) {
        // A cell that shows the run's text takes its form for machines.
        const QList<QStringList> shown = report_rows(report_view());
        const QList<QStringList> machine = report_machine_rows(report_view());
        for (qsizetype r = 0; r < rows.size() && r < shown.size() && r < machine.size(); ++r)
            for (qsizetype c = 0; c < rows[r].size() && c < shown[r].size() && c < machine[r].size(); ++c)
                if (rows[r][c] == shown[r][c])
                    rows[r][c] = machine[r][c];
        return rows;
    }
    if (grid.GetDlgCtrlID() != GRID_ID_BASE + ALARM_PANE_ID || rows.isEmpty())
        return rows;
    {
        // The column names in English.
        const source_texts_scope english;
        CGridCtrl header(1, ALARM_COLUMNS, 1, 0);
        write_alarm_texts(&header);
        for (int c = 0; c < ALARM_COLUMNS && c < rows.front().size(); ++c)
            rows.front()[c] = header.GetItemText(0, c);
    }
    alarm_times_iso(rows);
    return rows;
}

QByteArray result_grid_csv(const CGridCtrl &grid)
{
    QByteArray text;
    for (const QStringList &row : result_grid_machine_rows(grid))
        text += csv_line(row);
    return text;
}

bool write_result_grid_workbook(const CGridCtrl &grid, const QString &path, QString *error)
{
    const bool report = grid.GetDlgCtrlID() == GRID_ID_BASE + REPORT_PANE_ID;
    QList<QStringList> rows = result_grid_texts(grid);
    if (!report && grid.GetDlgCtrlID() == GRID_ID_BASE + ALARM_PANE_ID)
        alarm_times_iso(rows);
    const QList<QStringList> english = result_grid_machine_rows(grid);
    const QString sheet = report ? QCoreApplication::translate("resultgrid", "Report")
                                 : QCoreApplication::translate("resultgrid", "Alarms");
    return write_workbook(path, sheet, rows, english.isEmpty() ? QStringList() : english.front(), error);
}

namespace {

// The alarm time in ISO 8601 with its seconds (the grid shows the
// workstation's short form), found by the test's codes.
void alarm_times_iso(QList<QStringList> &rows)
{
    QHash<QStringList, QDateTime> seen;
    for (const std::vector<alarm_entry> *list : {&listed_alarms(), &listed_risks()})
        for (const alarm_entry &e : *list) {
            QStringList codes;
            for (int c = 0; c < ALARM_FROZEN_COLUMNS; ++c)
                codes.append(e.values.at(c));
            seen.insert(codes, e.first_seen);
        }
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QStringList &row = rows[r];
        if (row.size() <= ALARM_TIME_COLUMN)
            continue;
        const QDateTime when = seen.value(row.mid(ALARM_ORDER_COLUMN, ALARM_FROZEN_COLUMNS));
        row[ALARM_TIME_COLUMN] = when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    }
}

} // namespace
