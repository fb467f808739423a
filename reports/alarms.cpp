#include "reports/alarms.h"

#include "db/columns.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/settings.h"
#include "kit/text.h"
#include "reports/progress.h"
#include "reports/resultgrid.h"
#include "reports/thresholds.h"
#include "res/strings.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QStringList>

#include <cstring>
#include <vector>

namespace {

constexpr int ALARM_GRID_ID = GRID_ID_BASE + ALARM_PANE_ID;
// Index of a column in a row of reqtest_tat.
constexpr int value_of(tat_column c)
{
    return column_index(TABLE_CURRENT, c);
}
constexpr int ALARM_VALUES = value_of(tat_column::timthresholdT3) + 1; // columns of reqtest_tat
// After them the statement returns the waiting stage and the seconds waited.
constexpr int WAITING_STAGE_VALUE = ALARM_VALUES;
constexpr int WAITING_SECONDS_VALUE = ALARM_VALUES + 1;
constexpr int MAX_NOTICE_TESTS = 5;
constexpr COLORREF ALARM_BACKGROUND = 0x0000FF; // red
constexpr COLORREF ALARM_TEXT = 0xFFFFFF;       // white

// Threshold k is compared with value index duration_value[k], shown in grid
// column duration_value[k] + 1.
constexpr int duration_value[4] = {value_of(stage_duration(0)), value_of(stage_duration(1)),
                                   value_of(stage_duration(2)), value_of(stage_duration(3))};
const char *const duration_column[4] = {"timdiff01", "timdiff12", "timdiff23", "timdiff34"};
const char *const stamp_column[5] = {"dattat0", "dattat1", "dattat2", "dattat3", "dattat4"};
const char *const own_threshold_column[4] = {"timthresholdT0", "timthresholdT1", "timthresholdT2",
                                             "timthresholdT3"};
const char *const table_columns =
    "codoid,codsid,codtest,dattat0,timdiff01,dattat1,timdiff12,dattat2,timdiff23,dattat3,timdiff34,dattat4,"
    "timthresholdT0,timthresholdT1,timthresholdT2,timthresholdT3";

struct alarm_options {
    bool own_thresholds = false;
    alarm_run_summary last_run;
    bool running = false;
};

alarm_options &options()
{
    static alarm_options o;
    return o;
}

// A record found new by the run, waiting to be added to the grid.
struct new_row {
    QStringList values;
    QString waiting;
    bool lit[5] = {false, false, false, false, false}; // the four durations, the waiting time
};

// One run: the thresholds its records are held against, in seconds, and the
// rows it found new (added to the grid at once when the statement is done).
struct run_thresholds {
    int64_t screen[4] = {0, 0, 0, 0};
    bool own = false;
    std::vector<new_row> found;
    std::vector<QByteArray> keys; // of the found rows, as listed
    // Threshold k of a record: its own where that is a sound duration.
    int64_t of(char **values, int k) const
    {
        int64_t seconds = 0;
        if (own && duration_seconds(QByteArray(values[value_of(stage_threshold(k))]), &seconds))
            return seconds;
        return screen[k];
    }
};

// False when a screen threshold is not a duration.
bool current_thresholds(run_thresholds *t)
{
    for (int k = 0; k < 4; ++k)
        if (!duration_seconds(alarm_threshold(k), &t->screen[k]))
            return false;
    t->own = options().own_thresholds;
    return true;
}

// SQL: the stamp is empty (or NULL).
QByteArray stamp_empty(const char *column)
{
    return "IFNULL(" + QByteArray(column) + ",'')=''";
}

// SQL: the stamp is a date-time text YYYY-MM-DD hh:mm:ss of a real date and
// time (date arithmetic gives NULL for zero or impossible parts).
QByteArray stamp_sound(const char *column)
{
    const QByteArray x(column);
    return "IFNULL(LENGTH(" + x + ")=19 AND DATE_FORMAT(" + x + " + INTERVAL 0 SECOND,'%Y-%m-%d %H:%i:%s')=" + x +
           ",0)";
}

// SQL: the stage k a record waits at: its last stamp that is not empty is
// stamp k (k < 4), and stamp k is sound; NULL otherwise (it waits for
// nothing, or the time waited cannot be told). The stamps before k play no
// part: a malformed earlier stamp does not hide a test waiting now.
QByteArray waiting_stage()
{
    QByteArray stage = "CASE WHEN NOT " + stamp_empty(stamp_column[4]) + " THEN NULL";
    for (int k = 3; k >= 0; --k)
        stage += " WHEN NOT " + stamp_empty(stamp_column[k]) + " THEN IF(" + stamp_sound(stamp_column[k]) + "," +
                 QByteArray::number(k) + ",NULL)";
    return stage + " END";
}

QByteArray seconds_since(int k)
{
    return "TIMESTAMPDIFF(SECOND," + QByteArray(stamp_column[k]) + ",NOW())";
}

// SQL: threshold k in seconds, the record's own where sound and asked for.
QByteArray sql_threshold(const run_thresholds &t, int k)
{
    const QByteArray screen = QByteArray::number(qint64(t.screen[k]));
    if (!t.own)
        return screen;
    return "IFNULL(" + sql_duration_seconds(own_threshold_column[k]) + "," + screen + ")";
}

// A record as one key: each value's length (4 bytes) and its bytes, so that
// records differing in any byte (valid UTF-8 or not) differ.
void append_value(QByteArray &key, const char *value, size_t length)
{
    const uint32_t n = uint32_t(length);
    key.append(reinterpret_cast<const char *>(&n), sizeof n);
    key.append(value, qsizetype(length));
}

// The records listed in one alarm grid, by the bytes the server sent for
// their 16 values, so that a record is looked up once instead of against
// every listed row.
struct listed_records {
    const CGridCtrl *grid = nullptr;
    int rows = 0; // the grid's row count the set matches
    QSet<QByteArray> records;
};

listed_records &listed()
{
    static listed_records l;
    return l;
}

// Brings the set in line with the grid. A grid that is another one, or whose
// rows changed behind our back, is read from its cells (their UTF-8 bytes).
QSet<QByteArray> &listed_for(const CGridCtrl *grid)
{
    listed_records &l = listed();
    const int rows = grid->GetRowCount();
    if (l.grid != grid || l.rows != rows) {
        l.records = QSet<QByteArray>();
        for (int r = 1; r < rows; ++r) {
            QByteArray key;
            for (int c = 1; c <= ALARM_VALUES; ++c) {
                const QByteArray text = grid->GetItemText(r, c).toUtf8();
                append_value(key, text.constData(), size_t(text.size()));
            }
            l.records.insert(key);
        }
        l.grid = grid;
        l.rows = rows;
    }
    return l.records;
}

// What the alarm screen says about the last run: empty after a run that
// completed, "Cancelled", "Not completed: <reason>", or which threshold is
// malformed.
QString &alarm_status()
{
    static QString text;
    return text;
}

CGridCtrl *alarm_grid()
{
    CGridCtrl *grid = panes().current_grid;
    return grid && grid->GetDlgCtrlID() == ALARM_GRID_ID ? grid : nullptr;
}

// The waiting column: the time waited at its stage, lit when it reaches that
// stage's threshold; empty when the record waits for nothing.
void set_waiting(new_row &row, const run_thresholds &thresholds, char **values)
{
    const QByteArray stage_text(values[WAITING_STAGE_VALUE]);
    const QByteArray seconds_text(values[WAITING_SECONDS_VALUE]);
    bool stage_ok = false, seconds_ok = false;
    const int stage = stage_text.toInt(&stage_ok);
    const qint64 seconds = seconds_text.toLongLong(&seconds_ok);
    if (!stage_ok || !seconds_ok || stage < 0 || stage > 3)
        return;
    const QString text = format_duration_seconds(uint64_t(seconds < 0 ? -seconds : seconds));
    row.waiting = seconds < 0 ? QLatin1Char('-') + text : text;
    row.lit[4] = seconds >= 0 && seconds >= thresholds.of(values, stage);
}

void highlight(CGridCtrl *grid, int row, int column)
{
    grid->SetItemBkColour(row, column, ALARM_BACKGROUND);
    grid->SetItemFgColour(row, column, ALARM_TEXT);
}

// Appends the rows with one change of the grid's row count, stamped with the
// local date and time.
void add_rows(CGridCtrl *grid, const std::vector<new_row> &rows)
{
    const int n = grid->GetRowCount();
    if (rows.empty() || !grid->SetRowCount(n + int(rows.size())))
        return;
    const QString now = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = n + int(i);
        const new_row &row = rows[i];
        grid->SetItemText(r, 0, now);
        for (int c = 0; c < ALARM_VALUES; ++c)
            grid->SetItemText(r, c + 1, row.values.at(c));
        grid->SetItemText(r, ALARM_WAITING_COLUMN, row.waiting);
        for (int k = 0; k < 4; ++k)
            if (row.lit[k])
                highlight(grid, r, duration_value[k] + 1);
        if (row.lit[4])
            highlight(grid, r, ALARM_WAITING_COLUMN);
    }
    listed().rows = grid->GetRowCount();
}

QString threshold_label(int k)
{
    static const char *const prefixes[4] = {"Threshold timediff01: ", "Threshold timediff12: ",
                                            "Threshold timediff23: ", "Threshold timediff34: "};
    return QString::fromLatin1(prefixes[k]) + alarm_threshold(k);
}

} // namespace

void forget_listed_alarms()
{
    listed() = listed_records{};
}

int duration_reaches(const QString &value, const QString &threshold)
{
    int64_t value_seconds = 0;
    int64_t threshold_seconds = 0;
    if (!duration_seconds(value, &value_seconds) || !duration_seconds(threshold, &threshold_seconds))
        return 0;
    return value_seconds >= threshold_seconds ? 1 : 0;
}

QByteArray alarm_statement()
{
    run_thresholds t;
    if (!current_thresholds(&t))
        return QByteArray();
    QByteArray waited = "CASE q_stage";
    for (int k = 0; k < 4; ++k)
        waited += " WHEN " + QByteArray::number(k) + " THEN " + seconds_since(k);
    waited += " END";
    QByteArray statement = "SELECT w.*," + waited + " AS q_waited FROM (SELECT " + QByteArray(table_columns) +
                           "," + waiting_stage() + " AS q_stage FROM reqtest_tat) w WHERE ";
    for (int k = 0; k < 4; ++k)
        statement += sql_duration_seconds(duration_column[k]) + ">=" + sql_threshold(t, k) + " OR ";
    // A stamp in the future has not been waited on.
    for (int k = 0; k < 4; ++k) {
        if (k > 0)
            statement += " OR ";
        statement += "(q_stage=" + QByteArray::number(k) + " AND " + seconds_since(k) + ">=GREATEST(" +
                     sql_threshold(t, k) + ",0))";
    }
    statement += ';';
    return statement;
}

QString alarm_status_text()
{
    return alarm_status();
}

int alarm_threshold_fault()
{
    alarm_status().clear();
    for (int k = 0; k < 4; ++k) {
        if (!duration_seconds(alarm_threshold(k), nullptr)) {
            alarm_status() = resource_text_arg(197, threshold_label(k));
            return k == 0 ? -1 : -2;
        }
    }
    return 0;
}

int run_alarm_query()
{
    if (const int fault = alarm_threshold_fault())
        return fault;
    alarm_options &o = options();
    if (o.running)
        return -4;
    run_thresholds thresholds;
    current_thresholds(&thresholds);
    const QByteArray statement = alarm_statement();
    o.last_run = alarm_run_summary();
    o.running = true;
    progress_start();
    // Retry after rows had arrived lists from a new reading.
    db_execute_options explained = shape_explained();
    explained.restart = [&] {
        if (CGridCtrl *grid = alarm_grid()) {
            QSet<QByteArray> &records = listed_for(grid);
            for (const QByteArray &key : thresholds.keys)
                records.remove(key);
        }
        thresholds.found.clear();
        thresholds.keys.clear();
        o.last_run = alarm_run_summary();
    };
    const db_result result = db_execute(statement, alarm_row_callback, &thresholds, explained);
    progress_finish();
    o.running = false;
    // Rows found before a failure or a cancel are listed all the same (they
    // are late tests); on the list they were found for only.
    CGridCtrl *grid = alarm_grid();
    if (grid && grid == listed().grid && !thresholds.found.empty()) {
        add_rows(grid, thresholds.found);
        grid->Resort();
    }
    if (result.outcome == db_outcome::cancelled) {
        alarm_status() = resource_text(193);
        return -3;
    }
    if (!result.done()) {
        const table_descriptor &d = table(TABLE_CURRENT);
        alarm_status() = resource_text_arg(195, explained_by_shape(result)
                                                    ? shape_failure_text(d.name, d.column_names, d.column_count)
                                                    : result.reason);
        return -3;
    }
    if (grid)
        grid->AutoSize();
    return 0;
}

int alarm_row_callback(void *user_data, int column_count, char **values)
{
    run_thresholds *run_state = static_cast<run_thresholds *>(user_data);
    progress_result_rows();
    const db_session_t &session = db_session();
    if (column_count < ALARM_VALUES || !values)
        return 0; // not a row of reqtest_tat
    CGridCtrl *grid = alarm_grid();
    if (!grid)
        return 0;

    // Every value whole, a NUL byte included (never cut at it).
    const auto length = [&session, values](int i) {
        return !values[i] ? size_t(0) : session.row_lengths ? size_t(session.row_lengths[i]) : std::strlen(values[i]);
    };
    QByteArray key;
    for (int i = 0; i < ALARM_VALUES; ++i)
        append_value(key, values[i], length(i));
    QSet<QByteArray> &records = listed_for(grid);
    if (records.contains(key))
        return 0;
    QStringList record;
    record.reserve(ALARM_VALUES);
    for (int i = 0; i < ALARM_VALUES; ++i)
        record.append(QString::fromUtf8(values[i], qsizetype(length(i))));

    run_thresholds own_run;
    const bool alone = !run_state; // called outside a run: the row goes in at once
    if (alone) {
        current_thresholds(&own_run);
        run_state = &own_run;
    }
    new_row row;
    row.values = record;
    for (int k = 0; k < 4; ++k) {
        int64_t seconds = 0;
        const int i = duration_value[k];
        row.lit[k] = duration_seconds(values[i], length(i), &seconds) && seconds >= run_state->of(values, k);
    }
    if (column_count > WAITING_SECONDS_VALUE)
        set_waiting(row, *run_state, values);
    records.insert(key);
    if (!alone)
        run_state->keys.push_back(key);
    run_state->found.push_back(std::move(row));
    if (alone)
        add_rows(grid, run_state->found);

    alarm_run_summary &run = options().last_run;
    if (run.added++ < MAX_NOTICE_TESTS)
        run.tests.append(record.at(0) + QLatin1Char(' ') + record.at(2));
    return 0;
}

QString threshold01_label()
{
    return threshold_label(0);
}

QString threshold12_label()
{
    return threshold_label(1);
}

QString threshold23_label()
{
    return threshold_label(2);
}

QString threshold34_label()
{
    return threshold_label(3);
}

bool alarm_own_thresholds()
{
    return options().own_thresholds;
}

void set_alarm_own_thresholds(bool on)
{
    options().own_thresholds = on;
    write_setting(QStringLiteral("alarms"), QStringLiteral("ownthresholds"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

void load_alarm_options()
{
    options().own_thresholds =
        read_setting(QStringLiteral("alarms"), QStringLiteral("ownthresholds"), QStringLiteral("0")) == QLatin1String("1");
}

const alarm_run_summary &last_alarm_run()
{
    return options().last_run;
}

bool alarm_query_running()
{
    return options().running;
}

CGridSortKey alarm_sort_key(const CGridCell &cell, int column)
{
    CGridSortKey key;
    key.text = cell.text;
    if (column == 0) {
        const QDateTime when = QLocale::system().toDateTime(cell.text, QLocale::ShortFormat);
        key.valid = when.isValid();
        key.number = key.valid ? when.toSecsSinceEpoch() : 0;
    } else if (column == ALARM_WAITING_COLUMN) {
        const bool negative = cell.text.startsWith(QLatin1Char('-'));
        int64_t seconds = 0;
        key.valid = duration_seconds(negative ? cell.text.mid(1) : cell.text, &seconds);
        key.number = negative ? -seconds : seconds;
    } else if (column >= 1 && column <= ALARM_VALUES && table(TABLE_CURRENT).is_duration[column - 1]) {
        key.valid = duration_seconds(cell.text, &key.number);
    } else if (column >= 1 && column <= ALARM_VALUES && QByteArray(table(TABLE_CURRENT).column_names[column - 1]).startsWith("dattat")) {
        // Calendar arithmetic, no time zone: every stamp of the day exists.
        const QDate date = QDate::fromString(cell.text.left(10), QStringLiteral("yyyy-MM-dd"));
        const QTime time = QTime::fromString(cell.text.mid(11), QStringLiteral("HH:mm:ss"));
        key.valid = cell.text.size() == 19 && cell.text.at(10) == QLatin1Char(' ') && date.isValid() &&
                    time.isValid();
        key.number = key.valid ? date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000 : 0;
    } else {
        key.valid = true; // plain text
    }
    return key;
}
