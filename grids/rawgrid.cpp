#include "grids/rawgrid.h"

#include "grids/controller.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "kit/platform.h"
#include "kit/text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr int GRID_COLUMNS = TAT_COLUMN_COUNT + 1; // the row number, then the columns
constexpr COLORREF RANGE_IN_BK = 0x0000FF;  // red
constexpr COLORREF RANGE_IN_FG = 0xFFFFFF;  // white
constexpr COLORREF RANGE_OUT_BK = 0xFFFFFF; // white
constexpr COLORREF RANGE_OUT_FG = 0x000000; // black


// A dialog over the window (a range, a file name, a message) takes input that
// a page read's wait would swallow: the grid's pages wait until it closes.
bool no_dialog_above()
{
    const QWidget *modal = QApplication::activeModalWidget();
    return !modal || modal == dialog_parent() || !modal->isVisible();
}

// A page the grid's drawing asked for has been read: the grid draws it. A
// grid made without its first rows (inside a paint) is sized to them then.
void page_arrived(int t)
{
    CGridCtrl *grid = panes().current_grid;
    if (!grid || grid->GetDlgCtrlID() != GRID_ID_BASE + t)
        return;
    if (grid->property("unsized").toBool()) {
        grid->setProperty("unsized", false);
        grid->AutoSize();
    }
    grid->Invalidate();
}

// A sort or filter whose page statement failed was dropped: the grid shows the
// table unsorted or unfiltered, then says why.
void order_dropped(int t, bool ordered, const QString &why)
{
    CGridCtrl *grid = panes().current_grid;
    if (grid && grid->GetDlgCtrlID() == 1000 + t) {
        if (ordered) {
            grid->SortItems(-1, true); // the indicator goes; the key is set back below
            set_sort_key(0);
        } else {
            grid->SetRowCount(std::max(table_view_refresh(t), 0) + 1);
            take_fresh_view(t);
        }
        grid->Invalidate();
    }
    invalidate_surface();
    message_box(why, MB_OK | MB_ICONERROR);
}

// The table changed shape while its grid showed it: the view is read afresh
// (its count, its order and its columns as they are now), then the grid says so.
void shape_changed(int t, const QString &why)
{
    CGridCtrl *grid = panes().current_grid;
    if (grid && grid->GetDlgCtrlID() == GRID_ID_BASE + t) {
        grid->SetRowCount(std::max(table_view_refresh(t), 0) + 1);
        take_fresh_view(t);
        grid->Invalidate();
    }
    invalidate_surface();
    message_box(why, MB_OK | MB_ICONERROR);
}

// The session closed under the grid (Ignore on a lost connection): nothing of
// it is shown (no rows to scroll, no count) and a sort is refused with the
// reason until "Connect".
void session_closed()
{
    CGridCtrl *grid = panes().current_grid;
    const int t = grid ? grid->GetDlgCtrlID() - GRID_ID_BASE : -1;
    if (t != TABLE_HISTORIC && t != TABLE_CURRENT)
        return;
    grid->SetHeaderSort(false);
    QPointer<CGridCtrl> alive(grid);
    // After the statement under way has returned.
    QTimer::singleShot(0, grid, [alive] {
        if (alive && !db_is_open()) {
            alive->SetRowCount(1);
            alive->Invalidate();
        }
    });
    invalidate_surface();
}

[[maybe_unused]] const bool grids_follow_session = (db_add_close_listener(session_closed), true);

} // namespace

QString connection_lost_note()
{
    return QCoreApplication::translate("rawgrid", "Connection lost: the table is read again once you press "
                                                  "\"Connect\" on the main screen.");
}

bool duration_in_range(const QByteArray &value, const QByteArray &lower, const QByteArray &upper)
{
    int64_t v = 0, lo = 0, hi = 0;
    if (!duration_seconds(value, &v) || !duration_seconds(lower, &lo) || !duration_seconds(upper, &hi))
        return false;
    return lo <= v && v <= hi;
}

int raw_grid_pane(screen_element *element, int x, int y, int width, int height)
{
    if (!element)
        return -1;
    pane_state &pane = panes();
    if (!element->pane) {
        const int t = element->id;
        if (t != TABLE_HISTORIC && t != TABLE_CURRENT)
            return -1;
        // A new visit reads the table afresh: rows held from an earlier visit
        // may have changed or gone since. Entering the screen has done so
        // already, before its first frame.
        set_order_dropped_hook(order_dropped);
        set_page_arrived_hook(page_arrived);
        set_page_read_gate(no_dialog_above);
        set_shape_changed_hook(shape_changed);
        int n = 0;
        if (take_fresh_view(t)) {
            n = std::max(held_row_count(t), 0);
        } else if (surface().target_dc) {
            // Inside the surface's own paint, which starts no statement: the
            // held count now, the view read afresh just after.
            n = std::max(held_row_count(t), 0);
            QTimer::singleShot(0, [t] { table_grid_refresh(t); });
        } else {
            n = table_view_refresh(t);
            take_fresh_view(t);
        }
        CGridCtrl *grid = nullptr;
        try {
            grid = new CGridCtrl(1, 1, 1, 0);
        } catch (const std::bad_alloc &) {
            return -1;
        }
        element->pane = grid;
        pane.current_grid = grid;
        pane.x = x;
        pane.y = y;
        pane.width = width;
        pane.height = height;
        // Left x, top y, right x + width, bottom y + height.
        if (!grid->Create(QRect(x, y, width, height), dialog_parent(), GRID_ID_BASE + t)) {
            element->pane = nullptr;
            pane.current_grid = nullptr;
            delete grid;
            return -1;
        }
        QObject::connect(grid, &CGridCtrl::sortKeyChanged, set_sort_key);
        QObject::connect(grid, &CGridCtrl::headerClickIgnored, grid, [] {
            if (!db_is_open())
                message_box(connection_lost_note(), MB_OK | MB_ICONERROR);
        });
        QObject::connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, grid, [t] { resume_page_reads(t); });
        grid->SetVirtualMode(true);
        // The fixed counts and columns first, on a grid of one row: the
        // table's rows then arrive in one insertion instead of passing
        // through the resets that changing the fixed counts makes.
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(1);
        grid->SetColumnCount(GRID_COLUMNS);
        grid->SetRowCount(n + 1);
        grid->SetAutoSizeStyle(GVS_BOTH);
        grid->SetEditable(true);
        // Blocks of cells for copying (Shift+click, Shift+arrows, Ctrl+A).
        grid->SetSingleRowSelection(false);
        grid->SetHeaderSort(true);
        grid->SetFixedRowSelection(true);
        // The sort in force (kept across visits and drill-downs) with its triangle.
        if (const int key = sort_key(); key != 0 && std::abs(key) < GRID_COLUMNS)
            grid->ShowSort(std::abs(key), key > 0);
        const table_descriptor &d = table(t);
        for (int i = 0; i < d.column_count; ++i)
            grid->SetColumnToolTip(i + 1, column_meaning(d.column_names[i]));
        size_to_first_rows(grid, t, n);
        publish_pane_rect(x, y, width, height);
    } else if (x != pane.x || y != pane.y || width != pane.width || height != pane.height) {
        // Moved and sized in place (no z-order change); redrawn below.
        element->pane->setGeometry(x, y, width, height);
        publish_pane_rect(x, y, width, height);
    } else {
        // A frame that leaves the pane where it was (a pointer move, a
        // repaint) leaves the grid alone: what changes its cells redraws it.
        return -1;
    }
    // The grid (cells, headers, corner) is painted with the frame: presenting
    // it repaints the window at once, this grid included. A repaint of its own
    // here would paint the surface's pending parts too, from a frame that is
    // half drawn (the old place of a grid that a zoom frame moved).
    if (pane.current_grid)
        pane.current_grid->Invalidate();
    return -1;
}

void size_to_first_rows(CGridCtrl *grid, int t, int rows)
{
    // Read here unless this is the surface's own paint (which starts no
    // statement: then they are asked for and the grid is sized when they
    // arrive). Sized to the header alone, the data would be cut to it.
    if (rows > 0 && !surface().target_dc)
        cell_text_loaded(1, t, 1);
    grid->setProperty("unsized", rows > 0 && !page_held(t, nullptr, nullptr));
    grid->AutoSize();
}

int grid_cache_hint(const GV_CACHEHINT *hint)
{
    if (!hint)
        return 1;
    const int t = hint->hdr.idFrom - GRID_ID_BASE;
    if (t == TABLE_HISTORIC || t == TABLE_CURRENT)
        set_shown_rows(t, hint->minRow, hint->maxRow);
    return 1;
}

int grid_display_request(GV_DISPINFO *info)
{
    if (!info)
        return 0;
    GV_ITEM &item = info->item;
    const int r = item.row;
    const int c = item.col;
    if (r == 0 && c == 0) {
        item.strText = QStringLiteral("");
        return 1;
    }
    const int id = panes().current_grid ? panes().current_grid->GetDlgCtrlID() : info->hdr.idFrom;
    const int t = id - GRID_ID_BASE;
    if (t != TABLE_HISTORIC && t != TABLE_CURRENT)
        return 0;
    // A drawing never waits for a row (its page is asked for and the grid
    // drawn again when it arrives); a copy or a clear reads it now.
    const QString value = info->forView ? cell_text(c, t, r) : cell_text_loaded(c, t, r);
    if (value.isNull())
        return 0;
    if (r >= 1 && c >= 1 && c - 1 < MAX_TABLE_COLUMNS) {
        const table_descriptor &d = table(t);
        const QByteArray &lower = d.filter_lower[c - 1];
        const QByteArray &upper = d.filter_upper[c - 1];
        if (!lower.isEmpty() && !upper.isEmpty()) {
            const bool inside = duration_in_range(value.toUtf8(), lower, upper);
            item.crBkClr = inside ? RANGE_IN_BK : RANGE_OUT_BK;
            item.crFgClr = inside ? RANGE_IN_FG : RANGE_OUT_FG;
        }
    }
    item.strText = value;
    return 1;
}
