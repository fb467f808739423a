#include "reports/report.h"
#include "kit/translation.h"

#include <cstring>

#include "db/columns.h"
#include "db/localcopy.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "db/sqlbuild.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/text.h"
#include "kit/waiting.h"
#include "reports/progress.h"
#include "reports/reportchart.h"
#include "reports/resultgrid.h"
#include "res/strings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A cell as the engine keeps it (its labels in English) in the user's
// language: "All tests", "Mean: 1:02:03", "Total: 12".
QString shown_text(const QString &kept)
{
    if (kept == QLatin1String("All tests"))
        return QCoreApplication::translate("reportrows", "All tests");
    for (const char *prefix : {QT_TRANSLATE_NOOP("report", "Mean: "), QT_TRANSLATE_NOOP("report", "Total: ")})
        if (kept.startsWith(QLatin1String(prefix)))
            return QCoreApplication::translate("report", prefix) + kept.mid(qsizetype(std::strlen(prefix)));
    return kept;
}

constexpr int REPORT_GRID_ID = GRID_ID_BASE + REPORT_PANE_ID;
// The columns the report reads, in the order of its statement (no more: on
// a laboratory network the year's rows are mostly transfer). The key tells
// the engine which records each row stands for.
constexpr tat_column REPORT_READS[] = {
    tat_column::numhistoric,    tat_column::codsid,         tat_column::codtest,        tat_column::dattat0,
    tat_column::timdiff01,      tat_column::timdiff12,      tat_column::timdiff23,      tat_column::timdiff34,
    tat_column::timthresholdT0, tat_column::timthresholdT1, tat_column::timthresholdT2, tat_column::timthresholdT3};
constexpr int REPORT_VALUES = int(sizeof REPORT_READS / sizeof REPORT_READS[0]);
// Index of a column in a row of the report's statement.
constexpr int value_of(tat_column c)
{
    for (int i = 0; i < REPORT_VALUES; ++i)
        if (REPORT_READS[i] == c)
            return i;
    return -1;
}

// The date fields, as the unsigned 32-bit numbers the statement prints.
unsigned date_field(const QString &date, int n)
{
    return unsigned(uint32_t(uint64_t(text_to_integer(wide_text_field(QChar('/'), date, n)))));
}

QByteArray day_text(const QString &date)
{
    char text[64];
    std::snprintf(text, sizeof text, "%4.4u-%2.2u-%2.2u", date_field(date, 2), date_field(date, 1),
                  date_field(date, 0));
    return QByteArray(text);
}

// The date of a report date text (invalid when its fields make none).
QDate calendar_date(const QString &date)
{
    return QDate(int(date_field(date, 2)), int(date_field(date, 1)), int(date_field(date, 0)));
}

QByteArray iso_day(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
}

bool dates_readable(const QString &from, const QString &to)
{
    return count_fields(QChar('/'), from) == 3 && count_fields(QChar('/'), to) == 3;
}

// The report's reading of the days from_day to to_day (yyyy-MM-dd): every test
// of those days, whatever its durations hold (a malformed one is left out of
// the means only).
QByteArray range_statement(const QByteArray &from_day, const QByteArray &to_day)
{
    // Each column by its name: one the table lacks fails the reading, which
    // says so (no figure computed without it).
    QByteArray columns;
    for (tat_column c : REPORT_READS)
        columns += QByteArray(columns.isEmpty() ? "" : ",") + column_name(c);
    return "SELECT " + columns + " FROM hreqtest_tat WHERE dattat0>='" + from_day + " 00:00:00' AND dattat0<='" +
           to_day + " 23:59:59'";
}

// The server's plan of a statement: its estimate of the rows (0 when it gives
// none), the total of the percentage display; whether it reads the whole
// table and the one index it could use instead (empty when none or several).
struct read_plan {
    uint64_t rows = 0;
    bool whole_table = false;
    bool range = false;
    QByteArray index;
};

// The plan of the statement into *plan. The result of db_execute; with
// quiet, every server error ends it without a prompt.
db_result explain_read(const QByteArray &statement, read_plan *plan, bool quiet = false)
{
    *plan = read_plan{};
    const auto keep = [](void *user, int count, char **values) {
        // id, select_type, table, type, possible_keys, key, key_len, ref, rows, Extra.
        auto *p = static_cast<read_plan *>(user);
        if (count < 9)
            return 0;
        p->rows += uint64_t(std::max<int64_t>(0, text_to_integer(values[8])));
        const QByteArray type = values[3] ? QByteArray(values[3]) : QByteArray();
        p->whole_table = type == "ALL";
        p->range = type == "range";
        const QByteArray keys = values[4] ? QByteArray(values[4]) : QByteArray();
        p->index = keys.contains(',') ? QByteArray() : keys;
        return 0;
    };
    db_execute_options options{{}, shape_error};
    options.restart = [plan] { *plan = read_plan{}; };
    if (quiet)
        options.explains = [](unsigned) { return true; };
    return db_execute(sql_explain(statement), keep, plan, options);
}

// A range the index on dattat0 narrows to at most 1 / n of the table's rows
// (by the server's estimates) is read through that index rather than by a
// whole scan. Measured at 5M records (the report's columns, the mariadb
// client on the private server): a month (8 %) 0.49 s by the index against
// 2.38 s scanned, a quarter 1.80 s against 2.36 s, half the table 3.72 s
// against 2.54 s (about even at a third); the server's estimates of a large
// range ran up to twice its rows, and it chose the scan from about 16 % on.
constexpr uint64_t INDEX_READ_SHARE = 3;

// The statement as the report sends it: the server's own plan, unless that
// scans the whole table for a range that its one index on dattat0 narrows to
// at most 1 / INDEX_READ_SHARE of the rows (the server's cost model takes such
// a range for a scan on some statistics: five times the time for a month).
// The index names the same rows, so the figures are the same either way.
// *rows is the plan's estimate. The result of the first EXPLAIN.
db_result planned_statement(const QByteArray &statement, QByteArray *sent, uint64_t *rows)
{
    *sent = statement;
    read_plan plan;
    // The plan is advice: one the server refuses (an account that may read a
    // view but not explain it) or cannot give is no reason to fail, and the
    // statement is read as it is, with no estimate (its own failure, if any,
    // is the reading's).
    const uint32_t errors = db_session().statement_errors;
    db_result result = explain_read(statement, &plan, true);
    if (result.outcome == db_outcome::failed) {
        db_session().statement_errors = errors;
        *rows = 0;
        return db_result{};
    }
    *rows = plan.rows;
    if (!result.done() || !plan.whole_table || plan.index.isEmpty() || plan.rows == 0)
        return result;
    const QByteArray forced = sql_force_index(statement, "hreqtest_tat", plan.index);
    if (forced.isEmpty())
        return result;
    read_plan narrowed;
    if (explain_read(forced, &narrowed, true).done() && narrowed.range &&
        narrowed.rows * INDEX_READ_SHARE <= plan.rows) {
        *sent = forced;
        *rows = narrowed.rows;
    }
    return result;
}

int feed_row(void *user, int column_count, char **values)
{
    static_cast<date_range_report *>(user)->add_row(column_count, values, db_session().row_lengths);
    return 0;
}

constexpr COLORREF STALE_FG = 0xA0A0A0; // grey

void clear_hourly_cells(CGridCtrl *grid)
{
    for (int r = 1; r <= REPORT_ALL_ROW; ++r)
        for (int c = 1; c < REPORT_COLUMNS; ++c)
            grid->SetItemText(r, c, QString(""));
}

} // namespace

void date_range_report::add_row(int column_count, char **values, const unsigned long *lengths)
{
    progress_rows(rows_read_++, rows_expected_);
    if (column_count < REPORT_VALUES || !values)
        return; // not a row of the report's statement
    const auto text = [&](tat_column c) {
        const int i = value_of(c);
        return std::string_view(values[i], lengths ? size_t(lengths[i]) : std::strlen(values[i]));
    };
    report_record record;
    const std::string_view key = text(tat_column::numhistoric);
    for (char digit : key)
        if (digit >= '0' && digit <= '9')
            record.key = record.key * 10 + uint64_t(digit - '0');
    record.tube = text(tat_column::codsid);
    record.test_code = text(tat_column::codtest);
    record.stamp = text(tat_column::dattat0);
    for (int k = 0; k < 4; ++k) {
        record.durations[k] = text(stage_duration(k));
        record.thresholds[k] = text(stage_threshold(k));
    }
    engine_.add(record);
}

namespace {

// The bounds of a range's dattat0 texts in the report's statement.
QByteArray range_lower(const QDate &first)
{
    return iso_day(first) + " 00:00:00";
}

QByteArray range_upper(const QDate &last)
{
    return iso_day(last) + " 23:59:59";
}

static_assert(COPY_NO_SECONDS == REPORT_NO_SECONDS, "the copy's malformed seconds are the engine's");

// A reading of the local copy on a worker thread hands its output back to the
// interface thread by a queued signal carrying the reading's generation.
class copy_reading_signal : public QObject {
    Q_OBJECT
signals:
    void finished(quint64 generation);
};

// What a reading and its worker share.
struct copy_reading {
    std::atomic<bool> stop{false};
    report_output out;
    // Set (under the lock) once the waiting side is gone: the worker then
    // signals nothing, and its output is dropped with it.
    std::mutex lock;
    bool abandoned = false;
};

// The longest the report waits for the copy to be brought in step (then it
// reads by the statement).
constexpr int REPORT_COPY_SETTLE_MS = 5000;

// Moved on by every reading of the copy: a signal of an older one is stale.
quint64 copy_reading_generation = 0;

} // namespace

report_output report_from_copy(const copy_snapshot &copy, const QDate &first, const QDate &last,
                               const distribution_figures *edges, const std::atomic<bool> *stop)
{
    std::vector<QByteArray> codes(copy.test_codes());
    for (uint32_t c = 0; c < codes.size(); ++c)
        codes[c] = copy.test_code_text(c);
    report_engine engine;
    engine.begin_parsed(first, last, std::move(codes), copy.tubes());
    bool stopped = false;
    uint32_t until_check = 0;
    copy.for_each_in_stamp_range(range_lower(first), range_upper(last), [&](const copy_record &r) {
        if (stop && ++until_check == 4096) {
            until_check = 0;
            if (stop->load(std::memory_order_relaxed)) {
                stopped = true;
                return false;
            }
        }
        report_parsed_record p;
        p.key = uint64_t(r.key);
        p.tube = r.tube;
        p.test_code = r.test_code;
        p.hour = r.hour;
        p.day = r.day == INT64_MIN ? REPORT_NO_DAY : r.day;
        for (int k = 0; k < 4; ++k) {
            p.durations[k] = r.durations[k];
            p.thresholds[k] = r.thresholds[k];
        }
        engine.add(p);
        return true;
    });
    if (stopped || (stop && stop->load()))
        return report_output{};
    return engine.finish(edges);
}

// The copy's reading of one range on a worker thread while the window waits
// as it does for a statement (the waiting display; Escape or Cancel stops
// the worker): the interface thread never computes the figures itself.
bool date_range_report::read_range_from_copy(const copy_snapshot &copy, const QDate &first, const QDate &last,
                                             const distribution_figures *edges, report_output *out, bool *cancelled)
{
    *cancelled = false;
    read_statement_.clear();
    if (!QCoreApplication::instance()) {
        *out = report_from_copy(copy, first, last, edges);
        return true;
    }
    auto reading = std::make_shared<copy_reading>();
    const quint64 generation = ++copy_reading_generation;
    copy_reading_signal signal;
    QEventLoop loop;
    bool finished = false;
    QObject::connect(
        &signal, &copy_reading_signal::finished, &loop,
        [&](quint64 done) {
            if (done != generation)
                return; // an older reading's
            finished = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    const distribution_figures edge_copy = edges ? *edges : distribution_figures{};
    std::thread worker([reading, copy, first, last, with_edges = edges != nullptr, edge_copy, generation,
                        target = &signal] {
        report_output out = report_from_copy(copy, first, last, with_edges ? &edge_copy : nullptr, &reading->stop);
        const std::lock_guard<std::mutex> held(reading->lock);
        if (reading->abandoned)
            return;
        reading->out = std::move(out);
        emit target->finished(generation); // queued: the receiver lives on the interface thread
    });
    {
        std::unique_ptr<wait_display> display;
        if (on_window_)
            display = std::make_unique<wait_display>([reading, &cancelled, &loop] {
                reading->stop = true;
                *cancelled = true;
                loop.quit();
            });
        if (!finished)
            loop.exec();
    }
    if (finished) {
        worker.join(); // it has signalled: it ends at once
    } else {
        // Cancelled (or the loop ended otherwise): the worker stops at its
        // next check, or ends its figures unwaited for (never joined here:
        // the window would wait for them).
        reading->stop = true;
        {
            const std::lock_guard<std::mutex> held(reading->lock);
            reading->abandoned = true;
        }
        worker.detach();
        return false;
    }
    if (*cancelled || !reading->out.present)
        return false;
    *out = std::move(reading->out);
    return true;
}

// Reads one range's rows (the days first to last) into *out: from the local
// copy when it is in step, else by the statement: the plan
// (planned_statement; a refused EXPLAIN reads without one, a lost connection
// there is prompted as the reading's), then the statement. A missing table
// or column fails without a prompt. The distribution takes the bins of
// `edges` when given.
bool date_range_report::read_range(const QDate &first, const QDate &last, const distribution_figures *edges,
                                   report_output *out, QString *why, bool *cancelled)
{
    // The copy when in step, and when its order of stamps is the server's
    // (a stamp past ASCII: the server's collation decides the range).
    if (const copy_snapshot copy = local_copy_in_step(); !copy.empty() && copy.stamp_order_exact()) {
        read_from_copy_ = true;
        engine_.clear();
        return read_range_from_copy(copy, first, last, edges, out, cancelled);
    }
    read_from_copy_ = false;
    engine_.begin(first, last);
    rows_read_ = 0;
    QByteArray statement;
    db_result result = planned_statement(range_statement(iso_day(first), iso_day(last)), &statement, &rows_expected_);
    read_statement_ = statement;
    if (result.done()) {
        progress_start();
        db_execute_options options = shape_explained();
        // Retry after rows had arrived reads the range again from the start.
        options.restart = [&] {
            engine_.begin(first, last);
            rows_read_ = 0;
        };
        result = db_execute(statement, feed_row, this, options);
        progress_finish();
    }
    *cancelled = result.outcome == db_outcome::cancelled;
    if (!result.done()) {
        engine_.clear();
        const table_descriptor &d = table(TABLE_HISTORIC);
        *why = explained_by_shape(result) ? shape_failure_text(d.name, d.column_names, d.column_count)
                                          : result.reason;
        return false;
    }
    *out = engine_.finish(edges);
    return true;
}

// The previous period of equal length, just before the range, into
// previous_ (its distribution in the bins of the range's). False when its
// reading did not complete.
bool date_range_report::read_previous_period()
{
    previous_ = report_output{};
    previous_first_ = previous_last_ = QDate();
    const QDate first = calendar_date(from), last = calendar_date(to);
    if (!first.isValid() || !last.isValid() || last < first)
        return true; // no period to compare with
    const qint64 length = first.daysTo(last) + 1;
    const QDate previous_first = first.addDays(-length), previous_last = first.addDays(-1);
    if (!previous_first.isValid())
        return true;
    QString why;
    bool cancelled = false;
    report_output read;
    const bool done = read_range(previous_first, previous_last, &output_.figures.distribution, &read, &why, &cancelled);
    if (done) {
        previous_ = std::move(read);
        previous_first_ = previous_first;
        previous_last_ = previous_last;
    }
    else
        status_ = QCoreApplication::translate("report", "Previous period: ") +
                  (cancelled ? resource_text(STR_CANCELLED) : resource_text_arg(STR_NOT_COMPLETED, why));
    return done;
}

// While the copy is being brought in step: the event loop turns (the
// waiting display on the window; Escape cancels), at most REPORT_COPY_SETTLE_MS.
// False when cancelled; the copy may be in step or not after it.
bool date_range_report::wait_for_copy_in_step()
{
    if (local_copy_state_now() != local_copy_state::checking || !QCoreApplication::instance())
        return true;
    bool cancelled = false;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (local_copy_state_now() != local_copy_state::checking || waited.elapsed() >= REPORT_COPY_SETTLE_MS)
            loop.quit();
    });
    poll.start(2);
    std::unique_ptr<wait_display> display;
    if (on_window_)
        display = std::make_unique<wait_display>([&] {
            cancelled = true;
            loop.quit();
        });
    loop.exec();
    return !cancelled;
}

int date_range_report::run()
{
    status_.clear();
    if (!dates_readable(from, to)) {
        output_ = report_output{};
        previous_ = report_output{};
        last_sums_ = report_accumulators{};
        engine_.clear();
        forget_shown_figures();
        show_view();
        return count_fields(QChar('/'), from) != 3 ? -1 : -2;
    }
    // The copy first takes the records added since it was last in step (as a
    // visit of the historic screen does): a report from it counts every test
    // the server holds now.
    if (local_copy_state_now() == local_copy_state::in_step) {
        local_copy_bring_in_step(false);
        if (!wait_for_copy_in_step()) {
            status_ = resource_text(STR_CANCELLED);
            show_view();
            dates_changed();
            return -3;
        }
    }
    QString why;
    bool cancelled = false;
    report_output read;
    if (!read_range(calendar_date(from), calendar_date(to), nullptr, &read, &why, &cancelled)) {
        // The previous result stays on the screen: greyed after a failure,
        // which says why beside it.
        status_ = cancelled ? resource_text(STR_CANCELLED) : resource_text_arg(STR_NOT_COMPLETED, why);
        shown_.failed = !cancelled;
        show_view();
        dates_changed();
        return -3;
    }
    output_ = std::move(read);
    last_sums_ = output_.sums;
    previous_ = report_output{};
    const bool compared = !compare_ || read_previous_period();
    show_view();
    if (CGridCtrl *g = grid()) {
        grey_figures(g, false);
        shown_ = shown_figures{g, from, to, QString::fromUtf8(db_session().server), false};
    } else if (!on_window_) {
        shown_ = shown_figures{nullptr, from, to, QString::fromUtf8(db_session().server), false};
    }
    return compared ? 0 : -3;
}

report_accumulators date_range_report::sums() const
{
    return engine_.records() > 0 ? engine_.sums() : last_sums_;
}

QByteArray date_range_report::statement() const
{
    if (!dates_readable(from, to))
        return QByteArray();
    return range_statement(day_text(from), day_text(to));
}

void date_range_report::set_view(report_view_id view)
{
    view_ = view;
    show_view();
    dates_changed();
}

void date_range_report::set_compare(bool on)
{
    compare_ = on;
    show_view();
    dates_changed();
}

bool date_range_report::deltas_shown() const
{
    return output_.present && compare_ && previous_.present;
}

QList<QStringList> date_range_report::rows(report_view_id view) const
{
    // The engine keeps its labels in English ("All tests", "Mean: "): shown
    // in the user's language.
    QList<QStringList> rows = view_entry(view).rows(output_, deltas_shown() ? &previous_ : nullptr);
    for (QStringList &row : rows)
        for (QString &cell : row)
            cell = shown_text(cell);
    return rows;
}

QList<QStringList> date_range_report::machine_rows(report_view_id view) const
{
    const source_texts_scope english;
    QList<QStringList> rows = this->rows(view);
    // The days in ISO 8601.
    if (view == REPORT_BY_DAY)
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QDate day = QDate::fromString(rows[i].front(), QStringLiteral("dd/MM/yyyy"));
            if (day.isValid())
                rows[i].front() = day.toString(Qt::ISODate);
        }
    return rows;
}

const report_figures &date_range_report::figures() const
{
    static const report_figures none;
    return output_.present ? output_.figures : none;
}

const report_figures &date_range_report::previous_figures() const
{
    static const report_figures none;
    return deltas_shown() ? previous_.figures : none;
}

QChart *date_range_report::make_chart() const
{
    const report_origin origin = shown_origin();
    const report_figures &before = previous_figures();
    return make_report_chart(view_, figures(), before.present ? &before : nullptr, origin.range, origin.server);
}

report_origin date_range_report::shown_origin() const
{
    if (shown_.grid ? shown_.grid == grid() : (!on_window_ && output_.present))
        return {shown_.from + QStringLiteral(" - ") + shown_.to, shown_.server};
    return {from + QStringLiteral(" - ") + to, db_is_open() ? QString::fromUtf8(db_session().server) : QString()};
}

bool date_range_report::row_selection(int row, report_selection *selection) const
{
    const report_view_entry &entry = view_entry(view_);
    if (!output_.present || !selection || !entry.records)
        return false;
    const report_row_records records = entry.records(output_, row);
    if (!records.found)
        return false;
    report_selection s;
    s.hour = records.hour;
    s.day = records.day;
    s.test_code = records.test_code;
    s.condition = sql_key_condition("numhistoric", records.keys.runs());
    s.count = records.keys.count();
    s.what = records.what;
    *selection = s;
    return true;
}

CGridCtrl *date_range_report::grid() const
{
    if (!on_window_)
        return nullptr;
    CGridCtrl *g = panes().current_grid;
    return g && g->GetDlgCtrlID() == REPORT_GRID_ID ? g : nullptr;
}

void date_range_report::show_view()
{
    show_view_on(grid());
}

// Writes the chosen view of the last run (or the empty hourly view).
void date_range_report::show_view_on(CGridCtrl *g)
{
    if (!g)
        return;
    if (view_ != report_view_id::by_hour) {
        const QList<QStringList> texts = rows(view_);
        g->SetRowCount(int(texts.size()));
        g->SetColumnCount(int(texts.front().size()));
        for (int i = 0; i < texts.size(); ++i)
            for (int c = 0; c < texts[i].size(); ++c)
                g->SetItemText(i, c, texts[i][c]);
    } else {
        const bool deltas = deltas_shown();
        g->SetRowCount(REPORT_ROWS);
        g->SetColumnCount(REPORT_COLUMNS + (deltas ? 3 : 0));
        write_report_layout(g);
        clear_hourly_cells(g);
        if (output_.present)
            for (int i = 0; i < output_.hourly.size(); ++i)
                for (int c = 1; c < REPORT_COLUMNS; ++c)
                    g->SetItemText(i + 1, c, shown_text(output_.hourly[i][c - 1]));
        if (deltas) {
            const QList<QStringList> texts = rows(report_view_id::by_hour);
            for (int i = 0; i < texts.size(); ++i)
                for (int c = REPORT_COLUMNS; c < texts[i].size(); ++c)
                    g->SetItemText(i, c, texts[i][c]);
        }
    }
    g->AutoSize();
    report_chart_update(g);
}

// Greys the figure cells (every row and column but the labels) or gives them
// their normal colour back.
void date_range_report::grey_figures(CGridCtrl *g, bool grey) const
{
    for (int r = 1; r < g->GetRowCount(); ++r)
        for (int c = 1; c < g->GetColumnCount(); ++c)
            g->SetItemFgColour(r, c, grey ? STALE_FG : CLR_DEFAULT);
    report_chart_grey(grey);
}

// No figures shown: the grid is cleared, nothing to mark.
void date_range_report::forget_shown_figures()
{
    if (CGridCtrl *g = shown_.grid)
        grey_figures(g, false);
    shown_ = shown_figures{};
}

bool date_range_report::figures_stale() const
{
    return shown_.grid && shown_.grid == grid() && (shown_.from != from || shown_.to != to);
}

void date_range_report::dates_changed()
{
    if (CGridCtrl *g = shown_.grid; g && g == grid())
        grey_figures(g, figures_stale() || shown_.failed);
}

void date_range_report::pane_created(CGridCtrl *g)
{
    if (!g)
        return;
    write_report_layout(g);
    resume_next_pane_ = false;
    if (!output_.present) {
        report_chart_grey(false);
        return;
    }
    // The last run's figures, with their view and range, on every new grid.
    show_view_on(g);
    shown_.grid = g;
    grey_figures(g, figures_stale() || shown_.failed);
}

void date_range_report::forget()
{
    output_ = report_output{};
    previous_ = report_output{};
    previous_first_ = previous_last_ = QDate();
    view_ = report_view_id::by_hour;
    status_.clear();
    forget_shown_figures();
    show_view();
}

QString date_range_report::previous_range() const
{
    if (!deltas_shown() || !previous_first_.isValid())
        return QString();
    const QString form = QStringLiteral("dd/MM/yyyy");
    return previous_first_.toString(form) + QStringLiteral(" - ") + previous_last_.toString(form);
}

date_range_report &window_report()
{
    static date_range_report report;
    report.on_window_ = true;
    return report;
}

void write_report_layout(CGridCtrl *grid)
{
    for (int c = 0; c < REPORT_COLUMNS; ++c)
        grid->SetItemText(0, c, QCoreApplication::translate("reportrows", HOURLY_HEADERS[c]));
    for (int h = 0; h < 24; ++h)
        grid->SetItemText(h + 1, 0, QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
    grid->SetItemText(REPORT_SUMMARY_ROW, 0, QString(""));
    grid->SetItemText(REPORT_ALL_ROW, 0, QCoreApplication::translate("reportrows", "All tests"));
}

QString &report_from_text()
{
    return window_report().from;
}

QString &report_to_text()
{
    return window_report().to;
}

report_accumulators report_sums()
{
    return window_report().sums();
}

int run_date_range_report()
{
    return window_report().run();
}

QString report_status_text()
{
    return window_report().status_text();
}

int report_row_callback(void *, int column_count, char **values)
{
    window_report().add_row(column_count, values, db_session().row_lengths);
    return 0;
}

void report_dates_changed()
{
    window_report().dates_changed();
}

bool report_figures_stale()
{
    return window_report().figures_stale();
}

report_origin report_shown_origin()
{
    return window_report().shown_origin();
}

QString report_stale_note()
{
    if (!report_figures_stale())
        return QString();
    return QCoreApplication::translate("report", "Press GO for ") + report_from_text() + QStringLiteral(" - ") + report_to_text();
}

QString from_label()
{
    return QCoreApplication::translate("report", "From: ") + report_from_text();
}

QString to_label()
{
    return QCoreApplication::translate("report", "to: ") + report_to_text();
}

QByteArray report_statement()
{
    return window_report().statement();
}

QByteArray report_read_statement()
{
    return window_report().read_statement();
}

report_view_id report_view()
{
    return window_report().view();
}

void set_report_view(report_view_id view)
{
    window_report().set_view(view);
}

QString report_view_label()
{
    return QCoreApplication::translate("reportviews",
                                       view_entry(report_view() == report_view_id::by_hour ? report_view_id::by_test
                                                                                           : report_view_id::by_hour)
                                           .button);
}

QString report_view_choice_label(report_view_id view)
{
    const QString name = QCoreApplication::translate("reportviews", view_entry(view).button);
    return report_view() == view ? QStringLiteral("\u25cf ") + name : name;
}

QString report_hour_note()
{
    return report_view() == report_view_id::by_hour
               ? QCoreApplication::translate("report", "The hour of a row is the hour of stage 0 (dattat0)")
               : QString();
}

bool report_compare()
{
    return window_report().compare();
}

void set_report_compare(bool on)
{
    window_report().set_compare(on);
}

QString report_compare_label()
{
    return (report_compare() ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) +
           QCoreApplication::translate("report", "Compare with the previous period");
}

const report_figures &report_current_figures()
{
    return window_report().figures();
}

const report_figures &report_previous_figures()
{
    return window_report().previous_figures();
}

void report_pane_created(CGridCtrl *grid)
{
    window_report().pane_created(grid);
}

void resume_report_on_next_pane()
{
    window_report().resume_on_next_pane();
}

void report_forget()
{
    window_report().forget();
}

bool report_has_figures()
{
    return window_report().figures().present;
}

QString report_previous_range()
{
    return window_report().previous_range();
}

QList<QStringList> report_rows(report_view_id view)
{
    return window_report().rows(view);
}

QList<QStringList> report_machine_rows(report_view_id view)
{
    return window_report().machine_rows(view);
}

bool report_row_selection(int row, report_selection *selection)
{
    return window_report().row_selection(row, selection);
}

QByteArray global_tat_expression()
{
    return "(" + sql_duration_seconds("timdiff01") + "+" + sql_duration_seconds("timdiff12") + "+" +
           sql_duration_seconds("timdiff23") + "+" + sql_duration_seconds("timdiff34") + ")";
}

#include "report.moc"
