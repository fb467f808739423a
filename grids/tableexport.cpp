#include "grids/tableexport.h"

#include "db/columns.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "kit/csv.h"
#include "kit/outfile.h"
#include "kit/workbook.h"

#include <QFileDevice>
#include <QIODevice>
#include <QStringList>

namespace {

// A threshold, not a limit: it is tested after a whole row is appended, so the block can run past
// it.
constexpr qsizetype WRITE_BLOCK = 1 << 20;

// The rows of the one statement, written as they arrive through one buffer.
struct export_stream {
    QIODevice *out = nullptr;
    typed_workbook *book = nullptr; // instead of out
    const export_progress *progress = nullptr;
    QByteArray block;
    int columns = 0;
    long long written = 0;
    long long total = 0;
    qint64 rows_bytes = 0; // bytes of rows the device took
    bool failed = false;  // the device refused
    bool stopped = false; // progress asked to stop

    bool flush()
    {
        if (book)
            return !failed;
        if (!block.isEmpty() && out->write(block) != block.size())
            failed = true;
        rows_bytes += block.size();
        block.clear();
        return !failed;
    }
};

int export_row_callback(void *user_data, int column_count, char **values)
{
    export_stream &e = *static_cast<export_stream *>(user_data);
    if (e.failed || e.stopped)
        return 0; // the statement is being stopped: the rest is dropped
    if (e.book) {
        QStringList cells;
        for (int c = 0; c < e.columns; ++c)
            cells << (c < column_count && values[c] ? QString::fromUtf8(values[c]) : QString());
        if (!e.book->write_row(cells)) {
            e.failed = true;
            db_cancel();
            return 0;
        }
    }
    for (int c = 0; !e.book && c < e.columns; ++c) {
        if (c)
            e.block += ',';
        if (c < column_count) {
            // The value as sent (a NUL byte inside included), not to its first NUL.
            const unsigned long *lengths = db_session().row_lengths;
            if (lengths)
                csv_append_field(e.block, values[c], qsizetype(lengths[c]));
            else
                csv_append_field(e.block, values[c]);
        }
    }
    if (!e.book)
        e.block += "\r\n";
    ++e.written;
    if (e.block.size() >= WRITE_BLOCK && !e.flush())
        db_cancel();
    if (e.written % EXPORT_PAGE_ROWS == 0 && *e.progress && !(*e.progress)(e.written, e.total)) {
        e.stopped = true;
        db_cancel();
    }
    return 0;
}

bool run(const QByteArray &statement)
{
    return db_execute(statement, nullptr, nullptr).done();
}

} // namespace

namespace {

long long export_table(int t, QIODevice *out, typed_workbook *book, const export_progress &progress)
{
    if (t != TABLE_HISTORIC && t != TABLE_CURRENT)
        return -1;
    const table_descriptor &d = table(t);
    QStringList cells;
    for (int c = 1; c <= d.column_count; ++c)
        cells << cell_text(c, t, 0);
    const QByteArray header = book ? QByteArray() : csv_line(cells);
    if (book) {
        QList<cell_kind> kinds;
        for (int c = 0; c < d.column_count; ++c)
            kinds << column_kind(QString::fromUtf8(d.column_names[c]));
        book->write_header(cells, kinds);
    } else if (out->write(header) != header.size()) {
        return -1;
    }

    // One picture of the view: its count and its rows read in one snapshot
    // (a table without snapshots still gives one statement's consistent read).
    const uint32_t ignored = db_session().statements_ignored;
    if (!run("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ") ||
        !run("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"))
        return -1;
    export_stream e;
    e.out = out;
    e.book = book;
    e.progress = &progress;
    e.columns = d.column_count;
    e.total = db_count_rows(t);
    e.stopped = db_statement_cancelled();
    bool done = db_session().statements_ignored == ignored;
    if (done && progress && !progress(0, e.total))
        e.stopped = true;
    if (done && !e.stopped) {
        e.block.reserve(WRITE_BLOCK + 4096);
        db_execute_options options = shape_explained();
        // Read again from the start on the next server: the rows written so
        // far are taken back (a device that cannot go back, or a workbook
        // that has rows, fails the export).
        const qint64 rows_start = header.size();
        options.restart = [&e, out, book, rows_start] {
            e.block.clear();
            const bool had_rows = e.written > 0;
            e.written = 0;
            if (book) {
                if (had_rows)
                    e.failed = true;
                return;
            }
            if (e.rows_bytes == 0)
                return;
            e.rows_bytes = 0;
            auto *saving = dynamic_cast<output_file *>(out);
            auto *file = qobject_cast<QFileDevice *>(out);
            if (saving ? !saving->take_back_to(rows_start)
                       : out->isSequential() || !out->seek(rows_start) || (file && !file->resize(rows_start)))
                e.failed = true;
        };
        const db_result result = db_execute(view_statement(t), export_row_callback, &e, options);
        if (result.outcome == db_outcome::cancelled)
            e.stopped = true;
        done = result.done();
    }
    if (db_is_open())
        run("COMMIT");
    if (e.stopped)
        return -2;
    if (!done || e.failed || db_session().statements_ignored != ignored || !e.flush())
        return -1;
    if (progress && e.written % EXPORT_PAGE_ROWS != 0 && !progress(e.written, e.total))
        return -2;
    return e.written;
}

} // namespace

long long export_table_csv(int t, QIODevice &out, const export_progress &progress)
{
    return export_table(t, &out, nullptr, progress);
}

long long export_table_workbook(int t, typed_workbook &book, const export_progress &progress)
{
    return export_table(t, nullptr, &book, progress);
}
