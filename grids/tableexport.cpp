#include "grids/tableexport.h"

#include "db/rowcache.h"
#include "kit/csv.h"

#include <QIODevice>
#include <QStringList>

namespace {

bool write_all(QIODevice &out, const QByteArray &bytes)
{
    return out.write(bytes) == bytes.size();
}

} // namespace

long long export_table_csv(int t, QIODevice &out, const export_progress &progress)
{
    if (t != TABLE_HISTORIC && t != TABLE_CURRENT)
        return -1;
    const int columns = table(t).column_count;
    QStringList cells;
    for (int c = 1; c <= columns; ++c)
        cells << cell_text(c, t, 0);
    if (!write_all(out, csv_line(cells)))
        return -1;

    const long long total = db_count_rows(t);
    long long written = 0;
    int first = 1;
    for (;;) {
        // Bounded memory: one page of the row cache at a time, dropped after.
        if (page_load(t, first, first + EXPORT_PAGE_ROWS) != 0) {
            page_release(t);
            return -1;
        }
        int held_first = 0, held_last = -1;
        if (!page_held(t, &held_first, &held_last) || held_first != first) {
            page_release(t);
            return -1;
        }
        QByteArray block;
        for (int r = held_first; r <= held_last; ++r) {
            cells.clear();
            for (int c = 1; c <= columns; ++c)
                cells << cell_text(c, t, r);
            block += csv_line(cells);
        }
        const int rows = held_last - held_first + 1;
        page_release(t);
        if (!write_all(out, block))
            return -1;
        written += rows;
        if (progress && !progress(written, total))
            return -2;
        if (rows < EXPORT_PAGE_ROWS)
            return written;
        first += EXPORT_PAGE_ROWS;
    }
}
