#include "reports/alarms.h"

#include <QCoreApplication>
#include "db/sqlbuild.h"

#include "db/columns.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/settings.h"
#include "kit/stampwait.h"
#include "kit/text.h"
#include "reports/progress.h"
#include "reports/resultgrid.h"
#include "reports/riskmodel.h"
#include "reports/thresholds.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStringList>

#include <algorithm>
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
// After them the statement returns the waiting stage and whether a duration
// reaches its threshold.
constexpr int WAITING_STAGE_VALUE = ALARM_VALUES;
constexpr int REACHED_VALUE = ALARM_VALUES + 1;
constexpr int MAX_NOTICE_TESTS = 5;
constexpr COLORREF ALARM_BACKGROUND = 0x0000FF; // red
constexpr COLORREF ALARM_TEXT = 0xFFFFFF;       // white

// Threshold k is compared with value index duration_value[k], shown in grid
// column ALARM_VALUE_COLUMN + duration_value[k] (the codes, values 0 to 2,
// are the frozen columns).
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
    bool show_risk = true;
    risk_settings risk;
    QString risk_settings_note; // a malformed risk setting
    QString stamp_zone_setting; // as stored: an IANA name, "server", or empty
    stamp_present present;      // of the last run
    QString stamps_note;        // the sanity line of the last run
    alarm_run_summary last_run;
    bool running = false;
    alarm_clock clock;
};

alarm_options &options()
{
    static alarm_options o;
    return o;
}

// The listed tests and what the user has seen of them.
struct alarm_list_state {
    std::vector<alarm_entry> entries;
    std::vector<alarm_entry> risks; // at risk, highest chance first
    // Tests flagged at risk while in progress, with the time first flagged
    // (kept when one turns late, or leaves the list and comes back).
    QHash<QByteArray, QDateTime> flagged;
    QDateTime ran;         // end of the last completed run
    bool completed = false;
    QDateTime seen_until;  // the user last looked
    QDateTime marks_since; // the look under way began after this look
    QPointer<CGridCtrl> shown_in; // the grid that shows the list
    // The list's order, kept across visits (longest waiting first at first).
    int sort_column = ALARM_WAITING_COLUMN;
    bool sort_ascending = false;
};

alarm_list_state &alarm_list()
{
    static alarm_list_state l;
    return l;
}

// One run: the thresholds its records are held against, in seconds, and the
// late tests it found.
struct run_thresholds {
    int64_t screen[4] = {0, 0, 0, 0};
    bool own = false;
    stamp_zone zone;       // how the stamps are read
    stamp_present present; // the run's present
    std::vector<alarm_entry> found;
    QSet<QByteArray> records; // found in this run
    QHash<QByteArray, QByteArray> listed; // the listed records, with their tests' bytes
    // Tests at risk: the model they are read from (null: none are looked
    // for), the level, those found, and (while tests are flagged) every
    // test the statement returned.
    std::shared_ptr<const risk_model> model;
    int level = 80;
    std::vector<alarm_entry> risks;
    bool track_tests = false;
    QSet<QByteArray> returned_tests;
    bool risk() const { return model && model->codes() > 0; }
    // The target of a record's global TAT: the sum of its own thresholds
    // where all four are sound and asked for, else of the screen's.
    int64_t target(char **values) const
    {
        int64_t sum = 0;
        if (own) {
            for (int k = 0; k < 4; ++k) {
                int64_t seconds = 0;
                if (!duration_seconds(QByteArray(values[value_of(stage_threshold(k))]), &seconds)) {
                    sum = -1;
                    break;
                }
                sum += seconds;
            }
            if (sum >= 0)
                return sum;
        }
        sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += screen[k];
        return sum;
    }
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
    t->zone = alarm_stamp_zone();
    if (options().show_risk) {
        t->model = current_risk_model();
        t->level = options().risk.level;
    }
    t->present = options().present;
    if (!t->present.valid()) {
        // No run yet (a statement made for a look): the workstation's clock.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        t->present.utc = now;
        t->present.server_wall = present_wall_time(t->present, stamp_zone{false, QTimeZone::systemTimeZone()});
    }
    return true;
}

// SQL: the stamp is empty (or NULL).
QByteArray stamp_empty(const char *column)
{
    return "IFNULL(" + QByteArray(column) + ",'')=''";
}

// SQL: the stamp is a date-time text YYYY-MM-DD hh:mm:ss of a real date and
// time.
QByteArray stamp_sound(const char *column)
{
    return sql_stamp_sound(column);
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

// SQL: seconds from stamp k to the run's present read as wall-clock time of
// the stamps (a literal, the same for every row).
QByteArray seconds_since(const run_thresholds &t, int k)
{
    return sql_seconds_until(stamp_column[k], wall_time_text(present_wall_time(t.present, t.zone)));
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

// The time waited at its stage, lit when it reaches that stage's threshold;
// nothing when the record waits for nothing.
void set_waiting(alarm_entry &entry, const run_thresholds &thresholds, char **values)
{
    const QByteArray stage_text(values[WAITING_STAGE_VALUE]);
    bool stage_ok = false;
    const int stage = stage_text.toInt(&stage_ok);
    if (!stage_ok || stage < 0 || stage > 3)
        return;
    int64_t seconds = 0;
    if (!stamp_wait_seconds(QByteArray(values[value_of(stage_stamp(stage))]), thresholds.zone, thresholds.present,
                            &seconds))
        return;
    entry.waits = true;
    entry.waited = seconds;
    entry.lit[4] = seconds >= 0 && seconds >= thresholds.of(values, stage);
    if (entry.lit[4]) {
        entry.stage = stage;
        entry.threshold = thresholds.of(values, stage);
        entry.late = seconds;
    }
}

QString waiting_text(const alarm_entry &e)
{
    if (!e.waits)
        return QString();
    const QString text = format_duration_seconds(uint64_t(e.waited < 0 ? -e.waited : e.waited));
    return e.waited < 0 ? QLatin1Char('-') + text : text;
}

void highlight(CGridCtrl *grid, int row, int column)
{
    grid->SetItemBkColour(row, column, ALARM_BACKGROUND);
    grid->SetItemFgColour(row, column, ALARM_TEXT);
}

QString local_time_text(const QDateTime &when)
{
    return QLocale::system().toString(when, QLocale::ShortFormat);
}

// The run's findings become the list: a completed run replaces it, one that
// did not complete only adds and updates (it cannot tell what is no longer
// late). A test keeps the time it was first found while it stays listed, and
// the time it was first flagged at risk when it turns late.
void settle_run(run_thresholds &run, bool complete)
{
    alarm_list_state &l = alarm_list();
    alarm_run_summary &summary = options().last_run;
    QHash<QByteArray, QDateTime> first_seen = l.flagged;
    QHash<QByteArray, QDateTime> late_seen;
    for (const alarm_entry &e : l.risks)
        first_seen.insert(e.test, e.first_seen);
    for (const alarm_entry &e : l.entries) {
        first_seen.insert(e.test, e.first_seen);
        late_seen.insert(e.test, e.late_seen);
    }
    std::vector<alarm_entry> next = std::move(run.found);
    std::vector<alarm_entry> next_risks = std::move(run.risks);
    if (!complete) {
        for (const alarm_entry &e : l.entries)
            if (!run.records.contains(e.record))
                next.push_back(e);
        if (run.risk())
            for (const alarm_entry &e : l.risks)
                if (!run.records.contains(e.record))
                    next_risks.push_back(e);
    }
    const QDateTime now = alarm_clock_now();
    QSet<QByteArray> added;
    for (alarm_entry &e : next) {
        const auto known = first_seen.constFind(e.test);
        e.first_seen = known != first_seen.constEnd() ? *known : now;
        const auto late = late_seen.constFind(e.test);
        if (late != late_seen.constEnd()) {
            e.late_seen = *late;
        } else {
            e.late_seen = now;
            if (!added.contains(e.test)) {
                added.insert(e.test);
                if (summary.added++ < MAX_NOTICE_TESTS)
                    summary.tests.append(e.values.at(0) + QLatin1Char(' ') + e.values.at(2));
            }
        }
    }
    // A late test is listed once, as late.
    QSet<QByteArray> late_tests;
    for (const alarm_entry &e : next)
        late_tests.insert(e.test);
    std::erase_if(next_risks, [&](const alarm_entry &e) { return late_tests.contains(e.test); });
    for (alarm_entry &e : next_risks) {
        const auto known = first_seen.constFind(e.test);
        e.first_seen = known != first_seen.constEnd() ? *known : now;
        e.late_seen = e.first_seen;
    }
    // The times first flagged, for the tests still in progress (returned by
    // the statement, or listed).
    QHash<QByteArray, QDateTime> flagged;
    for (const alarm_entry &e : next_risks)
        flagged.insert(e.test, e.first_seen);
    for (auto it = l.flagged.constBegin(); it != l.flagged.constEnd(); ++it)
        if (!complete || late_tests.contains(it.key()) || (run.track_tests && run.returned_tests.contains(it.key())))
            flagged.insert(it.key(), it.value());
    std::stable_sort(next.begin(), next.end(),
                     [](const alarm_entry &a, const alarm_entry &b) { return a.late > b.late; });
    std::stable_sort(next_risks.begin(), next_risks.end(), [](const alarm_entry &a, const alarm_entry &b) {
        return a.risk != b.risk ? a.risk > b.risk : a.late > b.late;
    });
    l.entries = std::move(next);
    l.risks = std::move(next_risks);
    l.flagged = std::move(flagged);
    l.completed = complete;
    if (complete)
        l.ran = now;
}

// Whether the entry is marked as new in the grid.
bool marked_new(const alarm_entry &e)
{
    const QDateTime &since = alarm_list().marks_since;
    return e.risk < 0 && (!since.isValid() || e.late_seen > since);
}

// The order, tube and test codes shown at a grid row (empty outside the rows).
QStringList shown_test(const CGridCtrl *grid, int row)
{
    QStringList codes;
    if (row < 1 || row >= grid->GetRowCount())
        return codes;
    for (int c = 0; c < ALARM_FROZEN_COLUMNS; ++c)
        codes.append(grid->GetItemText(row, ALARM_ORDER_COLUMN + c));
    return codes;
}

// The grid row showing the test with those codes; -1 when none does.
int find_shown_test(const CGridCtrl *grid, const QStringList &codes)
{
    if (codes.isEmpty())
        return -1;
    for (int r = 1; r < grid->GetRowCount(); ++r)
        if (shown_test(grid, r) == codes)
            return r;
    return -1;
}

QString threshold_label(int k)
{
    static const char *const prefixes[4] = {QT_TRANSLATE_NOOP("alarms", "Threshold timdiff01: "), QT_TRANSLATE_NOOP("alarms", "Threshold timdiff12: "),
                                            QT_TRANSLATE_NOOP("alarms", "Threshold timdiff23: "), QT_TRANSLATE_NOOP("alarms", "Threshold timdiff34: ")};
    return QCoreApplication::translate("alarms", prefixes[k]) + alarm_threshold(k);
}

} // namespace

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
    QByteArray reached = "(";
    for (int k = 0; k < 4; ++k)
        reached += (k > 0 ? " OR " : "") + sql_duration_seconds(duration_column[k]) + ">=" + sql_threshold(t, k);
    reached += ")";
    QByteArray statement = "SELECT w.* FROM (SELECT " + QByteArray(table_columns) + "," + waiting_stage() +
                           " AS q_stage," + reached + " AS q_reached FROM reqtest_tat) w WHERE q_reached";
    // The server compares wall-clock times; a wait from a stamp before the
    // zone's last change of offset can be longer by the margin: such rows
    // come too and the exact wait (stamp_wait_seconds) decides. A stamp in
    // the future has not been waited on.
    QDateTime exact_from;
    const int64_t margin = stamp_wait_margin(t.present, t.zone, &exact_from);
    for (int k = 0; k < 4; ++k) {
        const QByteArray reaches = seconds_since(t, k) + ">=GREATEST(" + sql_threshold(t, k) + ",0)";
        statement += " OR (q_stage=" + QByteArray::number(k) + " AND (" + reaches;
        if (margin > 0)
            statement += " OR (" +
                         (exact_from.isValid() ? QByteArray(stamp_column[k]) + "<'" + wall_time_text(exact_from) + "' AND "
                                               : QByteArray()) +
                         reaches + "-" + QByteArray::number(qint64(margin)) + ")";
        statement += "))";
    }
    // Every test waiting at a stage, to be read against the risk model.
    if (t.risk())
        statement += " OR q_stage IS NOT NULL";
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
            alarm_status() =
                duration_too_long(alarm_threshold(k).toUtf8())
                    ? QCoreApplication::translate("alarms", "%1 is too long: a duration is at most 100000 hours.")
                          .arg(threshold_label(k))
                    : resource_text_arg(STR_NOT_A_DURATION, threshold_label(k));
            return k == 0 ? -1 : -2;
        }
    }
    return 0;
}

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("alarms", text);
}

// The newest stamp of reqtest_tat no later than 15 hours after the server's
// clocks (farther ones are odd texts, not a zone).
QByteArray newest_stamp()
{
    const QByteArray latest = sql_clock_text_ahead(15);
    QByteArray greatest = "GREATEST(";
    for (int k = 0; k < 5; ++k) {
        const QByteArray c(stamp_column[k]);
        greatest += (k > 0 ? "," : "") + QByteArray("IF(LENGTH(") + c + ")=19 AND " + c + "<=" + latest + "," + c +
                    ",'')";
    }
    return "(SELECT MAX(" + greatest + ")) FROM reqtest_tat)";
}

struct present_row {
    bool row = false;
    QByteArray utc, now, newest;
};

int take_present(void *user_data, int column_count, char **values)
{
    auto *p = static_cast<present_row *>(user_data);
    if (column_count < 3 || !values)
        return 0;
    p->row = true;
    p->utc = values[0];
    p->now = values[1];
    p->newest = values[2] ? QByteArray(values[2]) : QByteArray();
    return 0;
}

QString hours_or_minutes(int64_t seconds)
{
    const int64_t hours = (seconds + 1800) / 3600;
    if (hours >= 1 && std::llabs(seconds - hours * 3600) <= 300)
        return translated(QT_TRANSLATE_NOOP("alarms", "%1 h")).arg(hours);
    return translated(QT_TRANSLATE_NOOP("alarms", "%1 min")).arg((seconds + 30) / 60);
}

// The sanity line: stamps more than 5 minutes ahead of the present read in
// their zone; with the server's clock, a server whose zone is whole hours off
// this workstation's.
QString stamps_note(const present_row &p, const stamp_zone &zone, const stamp_present &present)
{
    int64_t wait = 0;
    if (!p.newest.isEmpty() && stamp_wait_seconds(p.newest, zone, present, &wait) && wait < -300)
        return translated(QT_TRANSLATE_NOOP("alarms", "Stamps are %1 ahead of the server's clock: check the stamps' time zone"))
            .arg(hours_or_minutes(-wait));
    if (zone.server) {
        const int64_t server = present.utc.secsTo(present.server_wall);
        const int64_t here = QTimeZone::systemTimeZone().offsetFromUtc(present.utc);
        const int64_t off = server - here;
        if (off != 0 && off % 3600 == 0)
            return (off < 0 ? translated(QT_TRANSLATE_NOOP("alarms", "The server's clock is %1 behind this workstation's: check the stamps' time zone"))
                            : translated(QT_TRANSLATE_NOOP("alarms", "The server's clock is %1 ahead of this workstation's: check the stamps' time zone")))
                .arg(hours_or_minutes(std::llabs(off)));
    }
    return QString();
}

// The present of a run, read once from the server, and the sanity line.
db_result read_present(const stamp_zone &zone)
{
    present_row p;
    const QByteArray statement = "SELECT " + sql_clock_texts() + "," + newest_stamp() + ";";
    const db_result result = db_execute(statement, take_present, &p, shape_explained());
    if (!result.done())
        return result;
    stamp_present present;
    present.utc = stamp_wall_time(p.utc);
    present.server_wall = stamp_wall_time(p.now);
    if (!p.row || !present.valid()) {
        db_result odd = result;
        odd.outcome = db_outcome::failed;
        odd.reason = translated(QT_TRANSLATE_NOOP("alarms", "the server's clock could not be read"));
        return odd;
    }
    options().present = present;
    QString zone_notice;
    alarm_stamp_zone(&zone_notice);
    const QString note = stamps_note(p, zone, present);
    options().stamps_note = zone_notice.isEmpty() ? note
                            : note.isEmpty()      ? zone_notice
                                                  : zone_notice + QStringLiteral(" \u00b7 ") + note;
    return result;
}

} // namespace

int run_alarm_query()
{
    if (const int fault = alarm_threshold_fault())
        return fault;
    alarm_options &o = options();
    if (o.running)
        return -4;
    o.running = true;
    o.last_run = alarm_run_summary();
    progress_start();
    const db_result read = read_present(alarm_stamp_zone());
    if (!read.done()) {
        progress_finish();
        o.running = false;
        const table_descriptor &d = table(TABLE_CURRENT);
        alarm_status() = read.outcome == db_outcome::cancelled
                             ? resource_text(STR_CANCELLED)
                             : resource_text_arg(STR_NOT_COMPLETED,
                                                 explained_by_shape(read)
                                                     ? shape_failure_text(d.name, d.column_names, d.column_count)
                                                     : read.reason);
        return -3;
    }
    // The risk model: made anew at most once an hour, before the run's own
    // statement.
    if (o.show_risk)
        risk_model_for_run(alarm_clock_now(), o.present, alarm_stamp_zone(), o.risk);
    run_thresholds thresholds;
    current_thresholds(&thresholds);
    thresholds.track_tests = thresholds.risk() && !alarm_list().flagged.isEmpty();
    // A run mostly finds what the last one did: room for that many at once,
    // not a list doubled (and copied) as it grows.
    thresholds.found.reserve(alarm_list().entries.size());
    thresholds.records.reserve(qsizetype(alarm_list().entries.size()));
    thresholds.listed.reserve(qsizetype(alarm_list().entries.size()));
    for (const alarm_entry &e : alarm_list().entries)
        thresholds.listed.insert(e.record, e.test);
    for (const alarm_entry &e : alarm_list().risks)
        thresholds.listed.insert(e.record, e.test);
    const QByteArray statement = alarm_statement();
    o.last_run = alarm_run_summary();
    // Retry after rows had arrived lists from a new reading.
    db_execute_options explained = shape_explained();
    explained.restart = [&] {
        thresholds.found.clear();
        thresholds.risks.clear();
        thresholds.returned_tests.clear();
        thresholds.records.clear();
        o.last_run = alarm_run_summary();
    };
    const db_result result = db_execute(statement, alarm_row_callback, &thresholds, explained);
    progress_finish();
    o.running = false;
    const bool complete = result.done();
    // Tests found before a failure or a cancel are listed all the same (they
    // are late); only a completed run removes any.
    settle_run(thresholds, complete);
    if (CGridCtrl *grid = alarm_grid())
        show_listed_alarms(grid);
    if (result.outcome == db_outcome::cancelled) {
        alarm_status() = resource_text(STR_CANCELLED);
        return -3;
    }
    if (!complete) {
        const table_descriptor &d = table(TABLE_CURRENT);
        alarm_status() = resource_text_arg(STR_NOT_COMPLETED, explained_by_shape(result)
                                                    ? shape_failure_text(d.name, d.column_names, d.column_count)
                                                    : result.reason);
        return -3;
    }
    return 0;
}

namespace {

// A test in progress that no threshold has reached: at risk when the model
// of its code and stage gives a chance of missing its target at the level.
template <typename Length>
bool assess_risk(alarm_entry &e, const run_thresholds &t, char **values, const Length &length)
{
    if (!e.waits || e.waited < 0 || !t.risk())
        return false;
    bool stage_ok = false;
    const int stage = QByteArray(values[WAITING_STAGE_VALUE]).toInt(&stage_ok);
    if (!stage_ok || stage < 0 || stage > 3)
        return false;
    const int code = value_of(tat_column::codtest);
    const std::vector<int32_t> *remaining =
        t.model->remaining(QByteArrayView(values[code] ? values[code] : "", qsizetype(length(code))), stage);
    if (!remaining)
        return false;
    // The time from stage 0 to stage k, by the stamps (as the waits are
    // counted).
    int64_t elapsed = e.waited;
    if (stage > 0 && !stamp_wait_seconds(QByteArray(values[value_of(tat_column::dattat0)]), t.zone, t.present,
                                         &elapsed))
        return false;
    if (elapsed < e.waited)
        return false; // stamps out of order: the time spent cannot be told
    const int64_t before = elapsed - e.waited;
    const int64_t target = t.target(values);
    const risk_chance chance = chance_of(*remaining, target - before, e.waited, t.level);
    if (!chance.known || !chance.reaches)
        return false;
    e.risk = chance.percent;
    e.stage = stage;
    e.late = elapsed;
    e.threshold = target;
    return true;
}

} // namespace

int alarm_row_callback(void *user_data, int column_count, char **values)
{
    run_thresholds *run_state = static_cast<run_thresholds *>(user_data);
    progress_result_rows();
    const db_session_t &session = db_session();
    if (column_count < ALARM_VALUES || !values)
        return 0; // not a row of reqtest_tat
    // Every value whole, a NUL byte included (never cut at it).
    const auto length = [&session, values](int i) {
        return !values[i] ? size_t(0) : session.row_lengths ? size_t(session.row_lengths[i]) : std::strlen(values[i]);
    };
    run_thresholds own_run;
    const bool alone = !run_state; // called outside a run: a run of its own that adds the row
    if (alone) {
        current_thresholds(&own_run);
        run_state = &own_run;
    }

    alarm_entry entry;
    int64_t duration[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const int i = duration_value[k];
        entry.lit[k] = duration_seconds(values[i], length(i), &duration[k]) && duration[k] >= run_state->of(values, k);
    }
    bool late = true;
    if (column_count > REACHED_VALUE) {
        set_waiting(entry, *run_state, values);
        // Returned for a wait within the margin that is shorter than its
        // threshold, and no duration reaches: not late.
        late = entry.lit[4] || QByteArray(values[REACHED_VALUE]) == "1";
    }
    if (run_state->track_tests) {
        QByteArray test;
        for (int i = 0; i < 3; ++i)
            append_value(test, values[i], length(i));
        run_state->returned_tests.insert(test);
    }
    if (!late && !assess_risk(entry, *run_state, values, length))
        return 0;

    // Held at their exact size (appending would leave spare room in each).
    qsizetype record_size = 0, test_size = 0;
    for (int i = 0; i < ALARM_VALUES; ++i) {
        record_size += qsizetype(sizeof(uint32_t) + length(i));
        if (i < 3)
            test_size += qsizetype(sizeof(uint32_t) + length(i));
    }
    entry.record.reserve(record_size);
    entry.test.reserve(test_size);
    for (int i = 0; i < ALARM_VALUES; ++i) {
        append_value(entry.record, values[i], length(i));
        if (i < 3)
            append_value(entry.test, values[i], length(i));
    }
    if (run_state->records.contains(entry.record))
        return 0; // the same record twice
    // A record listed before shares the listed one's bytes.
    const auto listed = run_state->listed.constFind(entry.record);
    if (listed != run_state->listed.constEnd()) {
        entry.record = listed.key();
        entry.test = listed.value();
    }
    entry.values = alarm_values(entry.record); // the same bytes, shared
    if (late) {
        for (int k = 3; k >= 0 && entry.stage < 0; --k) {
            if (entry.lit[k]) {
                entry.stage = k;
                entry.threshold = run_state->of(values, k);
                entry.late = duration[k];
            }
        }
    }
    run_state->records.insert(entry.record);
    (late ? run_state->found : run_state->risks).push_back(std::move(entry));
    if (alone) {
        settle_run(*run_state, false);
        if (CGridCtrl *grid = alarm_grid())
            show_listed_alarms(grid);
    }
    return 0;
}

void set_alarm_clock(alarm_clock clock)
{
    options().clock = std::move(clock);
}

QDateTime alarm_clock_now()
{
    const alarm_options &o = options();
    return o.clock ? o.clock() : QDateTime::currentDateTime();
}

qsizetype alarm_values::size() const
{
    qsizetype n = 0;
    for (qsizetype at = 0; at + qsizetype(sizeof(uint32_t)) <= bytes.size(); ++n) {
        uint32_t length = 0;
        std::memcpy(&length, bytes.constData() + at, sizeof length);
        at += qsizetype(sizeof length) + qsizetype(length);
    }
    return n;
}

QString alarm_values::at(qsizetype i) const
{
    qsizetype at = 0;
    for (qsizetype k = 0; i >= 0 && at + qsizetype(sizeof(uint32_t)) <= bytes.size(); ++k) {
        uint32_t length = 0;
        std::memcpy(&length, bytes.constData() + at, sizeof length);
        at += qsizetype(sizeof length);
        if (k == i)
            return QString::fromUtf8(bytes.constData() + at, qsizetype(length));
        at += qsizetype(length);
    }
    return QString();
}

const std::vector<alarm_entry> &listed_alarms()
{
    return alarm_list().entries;
}

const std::vector<alarm_entry> &listed_risks()
{
    return alarm_list().risks;
}

void forget_listed_alarms()
{
    alarm_list() = alarm_list_state{};
    forget_risk_model();
}

QDateTime last_alarm_run_time()
{
    return alarm_list().ran;
}

bool last_alarm_run_completed()
{
    return alarm_list().completed;
}

QString alarm_stage_text(int stage)
{
    if (stage < 0 || stage > 3)
        return QString("");
    return QStringLiteral("%1 \u2192 %2").arg(stage).arg(stage + 1);
}

void alarms_looked_at(const QDateTime &now, bool look_begins)
{
    alarm_list_state &l = alarm_list();
    if (look_begins) {
        const bool marks_change = l.marks_since != l.seen_until;
        l.marks_since = l.seen_until;
        CGridCtrl *grid = alarm_grid();
        if (marks_change && grid && grid == l.shown_in)
            show_listed_alarms(grid);
    }
    l.seen_until = now;
}

int unseen_alarm_count()
{
    const alarm_list_state &l = alarm_list();
    int n = 0;
    for (const alarm_entry &e : l.entries)
        n += !l.seen_until.isValid() || e.late_seen > l.seen_until;
    return n;
}

void show_listed_alarms(CGridCtrl *grid)
{
    if (!grid)
        return;
    alarm_list().shown_in = grid;
    const std::vector<alarm_entry> &late_entries = alarm_list().entries;
    const std::vector<alarm_entry> &risks = alarm_list().risks;
    const size_t shown_rows = late_entries.size() + risks.size();
    const auto entry_at = [&](size_t i) -> const alarm_entry & {
        return i < late_entries.size() ? late_entries[i] : risks[i - late_entries.size()];
    };
    // Where the user was: the test at the top of the view and the one under
    // the current cell (by their codes), to be found again after the rows.
    const int first_shown = grid->rowAt(0) + 1; // grid row; 0 when none
    const QStringList top_test = shown_test(grid, first_shown);
    const QModelIndex current = grid->currentIndex();
    const QStringList current_test = current.isValid() ? shown_test(grid, current.row() + 1) : QStringList();
    const int sideways = grid->horizontalScrollBar()->value();
    const bool at_top = grid->verticalScrollBar()->value() == 0;
    const bool first_rows = grid->GetRowCount() <= 1;
    grid->SetRedraw(false);
    // Emptied first: no text or colour of an earlier row stays.
    grid->SetRowCount(1);
    if (!grid->SetRowCount(1 + int(shown_rows))) {
        grid->SetRedraw(true);
        return;
    }
    QDateTime seen; // most tests share their first_seen with the one before: formatted once
    QString seen_text;
    for (size_t i = 0; i < shown_rows; ++i) {
        const int r = 1 + int(i);
        const alarm_entry &e = entry_at(i);
        if (e.first_seen != seen || seen_text.isEmpty()) {
            seen = e.first_seen;
            seen_text = local_time_text(seen);
        }
        for (int c = 0; c < ALARM_FROZEN_COLUMNS; ++c)
            grid->SetItemText(r, ALARM_ORDER_COLUMN + c, e.values.at(c));
        if (e.risk >= 0) {
            // At risk: the chance, the global TAT so far, its target.
            grid->SetItemText(r, ALARM_STAGE_COLUMN, alarm_risk_text(e.risk));
            grid->SetItemText(r, ALARM_WAITING_COLUMN, format_duration_seconds(uint64_t(std::max<int64_t>(0, e.late))));
            grid->SetItemText(r, ALARM_THRESHOLD_COLUMN, format_duration_seconds(uint64_t(std::max<int64_t>(0, e.threshold))));
            grid->SetItemText(r, ALARM_TIME_COLUMN, seen_text);
            for (int c = ALARM_FROZEN_COLUMNS; c < ALARM_VALUES; ++c)
                grid->SetItemText(r, ALARM_VALUE_COLUMN + c, e.values.at(c));
            grid->SetItemText(r, ALARM_RISK_COLUMN, QStringLiteral("%1 %").arg(e.risk));
            for (const int c : {ALARM_STAGE_COLUMN, ALARM_RISK_COLUMN}) {
                grid->SetItemBkColour(r, c, ALARM_RISK_BACKGROUND);
                grid->SetItemFgColour(r, c, ALARM_RISK_TEXT);
            }
            continue;
        }
        // One reason side by side: the stage held, the time held against its
        // threshold (the wait at the stage waited for, else the duration of
        // the step that reached), that threshold. Other steps that reached
        // are their own lit cells.
        grid->SetItemText(r, ALARM_STAGE_COLUMN, alarm_stage_text(e.stage));
        grid->SetItemText(r, ALARM_WAITING_COLUMN,
                          e.stage < 0 ? QString("") : e.lit[4] ? waiting_text(e)
                                                    : format_duration_seconds(uint64_t(std::max<int64_t>(0, e.late))));
        grid->SetItemText(r, ALARM_THRESHOLD_COLUMN,
                          e.stage >= 0 ? format_duration_seconds(uint64_t(e.threshold)) : QString(""));
        grid->SetItemText(r, ALARM_TIME_COLUMN, seen_text);
        for (int c = ALARM_FROZEN_COLUMNS; c < ALARM_VALUES; ++c)
            grid->SetItemText(r, ALARM_VALUE_COLUMN + c, e.values.at(c));
        grid->SetItemText(r, ALARM_RISK_COLUMN, QString(""));
        if (marked_new(e))
            for (int c = 0; c < ALARM_FROZEN_COLUMNS; ++c)
                grid->SetItemBkColour(r, ALARM_ORDER_COLUMN + c, ALARM_NEW_BACKGROUND);
        for (int k = 0; k < 4; ++k)
            if (e.lit[k])
                highlight(grid, r, ALARM_VALUE_COLUMN + duration_value[k]);
        if (e.stage >= 0)
            highlight(grid, r, ALARM_WAITING_COLUMN);
    }
    grid->Resort();
    grid->SetRedraw(true);
    // Sized to the first rows a grid gets; later runs keep the widths (and
    // any the user set).
    if (first_rows)
        grid->AutoSize();
    // The selection stays on its test while listed; another test is never
    // selected in its place.
    if (current.isValid()) {
        const int row = find_shown_test(grid, current_test);
        if (row > 0)
            grid->selectionModel()->setCurrentIndex(grid->model()->index(row - 1, current.column()),
                                                    QItemSelectionModel::ClearAndSelect);
    }
    // A view at the top stays there (where the newest longest waits come);
    // one scrolled down keeps its top test, or its row when that test left.
    const int rows = grid->GetRowCount();
    if (at_top) {
        grid->verticalScrollBar()->setValue(0);
    } else if (rows > 1 && first_shown > 0) {
        int top = find_shown_test(grid, top_test);
        if (top < 1)
            top = std::clamp(first_shown, 1, rows - 1);
        grid->scrollTo(grid->model()->index(top - 1, 0), QAbstractItemView::PositionAtTop);
    }
    grid->horizontalScrollBar()->setValue(sideways);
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
    report_settings_saved(write_setting(QStringLiteral("alarms"), QStringLiteral("ownthresholds"),
                                        on ? QStringLiteral("1") : QStringLiteral("0")));
}

bool alarm_show_risk()
{
    return options().show_risk;
}

void set_alarm_show_risk(bool on)
{
    options().show_risk = on;
    report_settings_saved(write_setting(QStringLiteral("alarms"), QStringLiteral("showrisk"),
                                        on ? QStringLiteral("1") : QStringLiteral("0")));
    if (!on) {
        // Hidden at once; the next run looks for them again once shown.
        alarm_list().risks.clear();
        if (CGridCtrl *grid = alarm_grid())
            show_listed_alarms(grid);
    }
}

const risk_settings &alarm_risk_settings()
{
    return options().risk;
}

void set_alarm_risk_settings(const risk_settings &settings)
{
    options().risk = settings;
    options().risk_settings_note.clear();
}

QString alarm_risk_note()
{
    QStringList lines;
    if (!options().risk_settings_note.isEmpty())
        lines << options().risk_settings_note;
    if (options().show_risk && !last_risk_refresh().failure.isEmpty())
        lines << translated(QT_TRANSLATE_NOOP("alarms", "Tests at risk: the history could not be read (%1)"))
                     .arg(last_risk_refresh().failure);
    return lines.join(QStringLiteral(" \u00b7 "));
}

QString alarm_risk_text(int percent)
{
    return translated(QT_TRANSLATE_NOOP("alarms", "At risk %1 %")).arg(percent);
}

void load_alarm_options()
{
    options().own_thresholds =
        read_setting(QStringLiteral("alarms"), QStringLiteral("ownthresholds"), QStringLiteral("0")) == QLatin1String("1");
    options().show_risk =
        read_setting(QStringLiteral("alarms"), QStringLiteral("showrisk"), QStringLiteral("1")) != QLatin1String("0");
    options().risk = read_risk_settings(&options().risk_settings_note);
    options().stamp_zone_setting = read_setting(QStringLiteral("alarms"), QStringLiteral("stamp_time_zone"), QString());
}

QString alarm_stamp_zone_setting()
{
    return options().stamp_zone_setting;
}

void set_alarm_stamp_zone_setting(const QString &name)
{
    options().stamp_zone_setting = name.trimmed();
    report_settings_saved(
        write_setting(QStringLiteral("alarms"), QStringLiteral("stamp_time_zone"), options().stamp_zone_setting));
}

stamp_zone alarm_stamp_zone(QString *notice)
{
    const QString name = options().stamp_zone_setting.trimmed();
    if (name.compare(QLatin1String("server"), Qt::CaseInsensitive) == 0)
        return stamp_zone{true, QTimeZone()};
    if (!name.isEmpty()) {
        const QTimeZone zone(name.toUtf8());
        if (zone.isValid())
            return stamp_zone{false, zone};
        if (notice)
            *notice = translated(QT_TRANSLATE_NOOP("alarms", "Unknown stamps' time zone \"%1\": this workstation's zone (%2) is used"))
                          .arg(name, QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    }
    return stamp_zone{false, QTimeZone::systemTimeZone()};
}

QString alarm_stamp_zone_label()
{
    const stamp_zone zone = alarm_stamp_zone();
    if (zone.server)
        return translated(QT_TRANSLATE_NOOP("alarms", "Stamps' time: the server's clock"));
    return translated(QT_TRANSLATE_NOOP("alarms", "Stamps' time: %1")).arg(QString::fromUtf8(zone.zone.id()));
}

const stamp_present &alarm_present()
{
    return options().present;
}

bool alarm_wait_seconds(const QByteArray &stamp, int64_t *seconds)
{
    return stamp_wait_seconds(stamp, alarm_stamp_zone(), options().present, seconds);
}

QString alarm_stamps_note()
{
    return options().stamps_note;
}

void alarm_grid_created(CGridCtrl *grid)
{
    if (!grid)
        return;
    alarm_list_state &l = alarm_list();
    grid->SortItems(l.sort_column, l.sort_ascending);
    // A sort chosen by a click on a column name is kept for the next visit.
    QPointer<CGridCtrl> shown(grid);
    QObject::connect(grid->horizontalHeader(), &QHeaderView::sortIndicatorChanged, grid, [shown] {
        if (shown && shown->GetSortColumn() >= 0) {
            alarm_list().sort_column = shown->GetSortColumn();
            alarm_list().sort_ascending = shown->GetSortAscending();
        }
    });
    // The list of the last run, until the next.
    if (!l.entries.empty())
        show_listed_alarms(grid);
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
    if (column == ALARM_STAGE_COLUMN) {
        // "2 → 3" by its first stage.
        key.valid = !cell.text.isEmpty() && cell.text.at(0).isDigit();
        key.number = key.valid ? cell.text.at(0).digitValue() : 0;
        return key;
    }
    if (column == ALARM_THRESHOLD_COLUMN) {
        key.valid = duration_seconds(cell.text, &key.number);
        return key;
    }
    if (column >= ALARM_ORDER_COLUMN && column < ALARM_ORDER_COLUMN + ALARM_FROZEN_COLUMNS) {
        key.valid = true; // plain text
        return key;
    }
    const int value = column - ALARM_VALUE_COLUMN; // value index of a table column
    if (column == ALARM_TIME_COLUMN) {
        const QDateTime when = QLocale::system().toDateTime(cell.text, QLocale::ShortFormat);
        key.valid = when.isValid();
        key.number = key.valid ? when.toSecsSinceEpoch() : 0;
    } else if (column == ALARM_WAITING_COLUMN) {
        const bool negative = cell.text.startsWith(QLatin1Char('-'));
        int64_t seconds = 0;
        key.valid = duration_seconds(negative ? cell.text.mid(1) : cell.text, &seconds);
        key.number = negative ? -seconds : seconds;
    } else if (value >= 0 && value < ALARM_VALUES && table(TABLE_CURRENT).is_duration[value]) {
        key.valid = duration_seconds(cell.text, &key.number);
    } else if (value >= 0 && value < ALARM_VALUES &&
               QByteArray(table(TABLE_CURRENT).column_names[value]).startsWith("dattat")) {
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
