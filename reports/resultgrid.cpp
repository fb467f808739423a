#include "reports/resultgrid.h"

#include "db/rowcache.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "reports/alarms.h"

#include <new>

namespace {

constexpr int REPORT_ROWS = 26;
constexpr int REPORT_COLUMNS = 6;
constexpr int ALARM_COLUMNS = 17;
constexpr int ALARM_TABLE_COLUMNS = 16;

void write_report_texts(CGridCtrl *grid)
{
    static const char *const headers[REPORT_COLUMNS] = {"Hours", "Global TAT", "Pre ana TAT",
                                                        "Chain TAT", "Number of tests", "Number of tubes"};
    for (int c = 0; c < REPORT_COLUMNS; ++c)
        grid->SetItemText(0, c, QString::fromLatin1(headers[c]));
    for (int h = 0; h < 24; ++h)
        grid->SetItemText(h + 1, 0, QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
}

void write_alarm_texts(CGridCtrl *grid)
{
    grid->SetItemText(0, 0, QStringLiteral("Alarm time"));
    const table_descriptor &current = table(TABLE_CURRENT);
    for (int i = 0; i < ALARM_TABLE_COLUMNS; ++i) {
        const char *name = i < current.column_count ? current.column_names[i] : nullptr;
        grid->SetItemText(0, i + 1, name ? QString::fromUtf8(name) : QString(""));
    }
}

// Asks for a repaint of the grid's cells. Never a synchronous repaint: it
// would paint the drawing surface below the grid's frame as well, and a surface
// paint is a screen event, run again inside the current one. The viewport is
// opaque, so its repaint leaves the surface alone.
void redraw(CGridCtrl *grid)
{
    grid->viewport()->update();
}

} // namespace

int show_result_grid(screen_element *element, int x, int y, int width, int height)
{
    if (!element)
        return -1;
    if (!element->pane) {
        if (element->id == REPORT_PANE_ID || element->id == ALARM_PANE_ID) {
            const bool report = element->id == REPORT_PANE_ID;
            // The report grid is built without a fixed column and then given
            // one, so that its hour labels are fixed cells.
            CGridCtrl *grid = report ? new (std::nothrow) CGridCtrl(REPORT_ROWS, REPORT_COLUMNS, 1, 0)
                                     : new (std::nothrow) CGridCtrl(1, ALARM_COLUMNS, 1, 1);
            if (!grid)
                return -1;
            const QRect rect(x, y, width, height);
            if (!grid->Create(rect, dialog_parent(), GRID_ID_BASE + element->id)) {
                delete grid;
                return -1;
            }
            grid->SetEditable(false);
            grid->SetFixedRowCount(1);
            grid->SetFixedColumnCount(1);
            grid->SetAutoSizeStyle(GVS_BOTH);
            grid->SetSingleRowSelection(true);
            if (report)
                write_report_texts(grid);
            else
                write_alarm_texts(grid);
            grid->AutoSize();

            element->pane = grid;
            panes().current_grid = grid;
            forget_listed_alarms(); // a new pane: no record is listed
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
