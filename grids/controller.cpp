#include "grids/controller.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "grids/dialogs.h"
#include "grids/rawgrid.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "kit/text.h"

#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <algorithm>

namespace {

screen_redraw_hook redraw_hook;

constexpr int ID_HISTORIC_GRID = GRID_ID_BASE + TABLE_HISTORIC;
constexpr int ID_CURRENT_GRID = GRID_ID_BASE + TABLE_CURRENT;

// Right click on a duration header: edit the column's range and filter, then
// recount the rows under the filters.
void duration_range_command(CGridCtrl *grid, int column)
{
    const int t = grid->GetDlgCtrlID() - GRID_ID_BASE;
    const int i = column - 1;
    const table_descriptor &d = table(t);
    dialogs::ctimefilter dialog(dialog_parent(), column_caption(t, i));
    dialog.lower_text = QString::fromUtf8(d.filter_lower[i]);
    dialog.upper_text = QString::fromUtf8(d.filter_upper[i]);
    dialog.filter = d.filter_on[i] ? 1 : 0;
    if (run_modal(dialog) != QDialog::Accepted)
        return;
    set_column_range(t, i, dialog.lower_text.toUtf8(), dialog.upper_text.toUtf8(), dialog.filter);
    // The header names the range at once: wide enough for it while the rows
    // in range are read (sized to them afterwards).
    QHeaderView *header = grid->horizontalHeader();
    const int section = column - grid->GetFixedColumnCount();
    const int needed = std::min(grid->MaxAutoColumnWidth(),
                                header->fontMetrics().horizontalAdvance(grid->GetItemText(0, column)) +
                                    2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8);
    if (section >= 0 && header->sectionSize(section) < needed)
        header->resizeSection(section, needed);
    table_grid_refresh(t);
}

// Row number of a grid row: the last row is its own number, any other row the
// number its column-0 cell shows.
int row_number(CGridCtrl *grid, int row)
{
    if (row == grid->GetRowCount() - 1)
        return row;
    return int(text_to_integer(grid->GetCell(row, 0).GetText()));
}

void set_text(CGridCtrl *grid, const GV_DISPINFO *info)
{
    clear_batch_t &batch = clear_batch();
    // A text set outside a clear is kept nowhere.
    if (!batch.collecting)
        return;
    const int number = row_number(grid, info->item.row);
    if (!batch.rows.contains(number))
        batch.rows.append(number);
    batch.cells.append(qMakePair(number, info->item.col));
    batch.cell_void.append(false);
}

void clear_end(CGridCtrl *grid)
{
    clear_batch_t &batch = clear_batch();
    if (grid) {
        const int t = grid->GetDlgCtrlID() - GRID_ID_BASE;
        const int columns = grid->GetColumnCount();
        // Rows left with no text in any cell that was not cleared.
        QList<int> emptied;
        for (int r : std::as_const(batch.rows)) {
            bool empty = true;
            for (int j = 1; j < columns && empty; ++j) {
                if (batch.cells.contains(qMakePair(r, j)))
                    continue;
                if (!cell_text_loaded(j, t, r).isEmpty())
                    empty = false;
            }
            if (empty)
                emptied.append(r);
        }
        std::sort(emptied.begin(), emptied.end());
        for (auto it = emptied.crbegin(); it != emptied.crend(); ++it)
            grid->DeleteRow(*it);
        // The tables are only read: the cells left are not written back, and
        // nothing is sent to the server.
        for (qsizetype k = 0; k < batch.cells.size(); ++k)
            if (emptied.contains(batch.cells[k].first))
                batch.cell_void[k] = true;
    }
    batch.rows.clear();
    batch.cells.clear();
    batch.cell_void.clear();
    batch.collecting = 0;
    const QPointer<CGridCtrl> alive(grid);
    if (redraw_hook)
        redraw_hook();
    if (alive)
        alive->RedrawNow();
}

} // namespace

void table_grid_refresh(int t)
{
    const int n = table_view_refresh(t);
    take_fresh_view(t);
    // The grid may have gone while a dialog ran.
    if (CGridCtrl *current = panes().current_grid; current && current->GetDlgCtrlID() == GRID_ID_BASE + t) {
        current->SetRowCount(n + 1);
        size_to_first_rows(current, t, n);
        current->Invalidate(); // ranges change colours even where the rows stay
    }
    invalidate_surface();
}

void set_screen_redraw_hook(screen_redraw_hook hook)
{
    redraw_hook = std::move(hook);
}

clear_batch_t &clear_batch()
{
    static clear_batch_t batch;
    return batch;
}

bool is_range_column(int control_id, int column)
{
    // The duration columns timdiff01, timdiff12, timdiff23 and timdiff34
    // (grid column 0 is the row number).
    const int t = control_id == ID_HISTORIC_GRID ? TABLE_HISTORIC : control_id == ID_CURRENT_GRID ? TABLE_CURRENT : 0;
    if (t == 0)
        return false;
    for (int k = 0; k < 4; ++k) {
        if (column == column_index(t, stage_duration(k)) + 1)
            return true;
    }
    return false;
}

long grid_notify(NMHDR *header)
{
    if (!header)
        return 0;
    if (header->idFrom != ID_HISTORIC_GRID && header->idFrom != ID_CURRENT_GRID)
        return 0;
    CGridCtrl *grid = panes().current_grid;
    switch (header->code) {
    case NM_RCLICK: {
        const auto *view = reinterpret_cast<const NM_GRIDVIEW *>(header);
        if (grid && view->iRow == 0 && is_range_column(grid->GetDlgCtrlID(), view->iColumn))
            duration_range_command(grid, view->iColumn);
        return 0;
    }
    case GVN_ODCACHEHINT:
        return grid_cache_hint(reinterpret_cast<const GV_CACHEHINT *>(header));
    case GVN_GETDISPINFO:
        return grid_display_request(reinterpret_cast<GV_DISPINFO *>(header));
    case GVN_BEGINLABELEDIT:
        return 0;
    case GVN_ENDLABELEDIT:
        return 1;
    case GVN_SETTEXT:
        if (grid)
            set_text(grid, reinterpret_cast<const GV_DISPINFO *>(header));
        return 0;
    case GVN_CLEARBEGIN:
        clear_batch().collecting = 1;
        return 0;
    case GVN_CLEAREND:
        clear_end(grid);
        return 0;
    default:
        return 0;
    }
}
