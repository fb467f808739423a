#include "reports/alarms.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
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

namespace {

constexpr int ALARM_GRID_ID = GRID_ID_BASE + ALARM_PANE_ID;
constexpr int ALARM_VALUES = 16; // columns of reqtest_tat
constexpr COLORREF ALARM_BACKGROUND = 0x0000FF; // red
constexpr COLORREF ALARM_TEXT = 0xFFFFFF;       // white

// Threshold k is compared with value index duration_value[k], shown in grid
// column duration_value[k] + 1.
constexpr int duration_value[4] = {4, 6, 8, 10};
const char *const duration_column[4] = {"timdiff01", "timdiff12", "timdiff23", "timdiff34"};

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

CGridCtrl *alarm_grid()
{
    CGridCtrl *grid = panes().current_grid;
    return grid && grid->GetDlgCtrlID() == ALARM_GRID_ID ? grid : nullptr;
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
    QByteArray statement("SELECT * FROM reqtest_tat WHERE ");
    for (int k = 0; k < 4; ++k) {
        int64_t seconds = 0;
        if (!duration_seconds(alarm_threshold(k), &seconds))
            return QByteArray();
        if (k > 0)
            statement += " OR ";
        statement += sql_duration_seconds(duration_column[k]) + ">=" + QByteArray::number(qint64(seconds));
    }
    statement += ';';
    return statement;
}

namespace {

// What the alarm screen says about the last run: empty after a run that
// completed, "Cancelled", "Not completed: <reason>", or which threshold is
// malformed.
QString &alarm_status()
{
    static QString text;
    return text;
}

// The records a run found, added to the grid once the run has completed (a
// cancelled run leaves the list as it was).
struct found_records {
    bool collecting = false; // false: a record goes to the grid at once
    QList<QPair<QByteArray, QStringList>> records; // key (the bytes sent), texts
    QSet<QByteArray> seen;
};

found_records &found()
{
    static found_records f;
    return f;
}

void add_record(CGridCtrl *grid, const QStringList &record)
{
    const int n = grid->GetRowCount();
    if (!grid->SetRowCount(n + 1))
        return;
    grid->SetItemText(n, 0, QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    for (int i = 0; i < ALARM_VALUES; ++i)
        grid->SetItemText(n, i + 1, record.at(i));
    for (int k = 0; k < 4; ++k) {
        const int v = duration_value[k];
        if (duration_reaches(record.at(v), alarm_threshold(k))) {
            grid->SetItemBkColour(n, v + 1, ALARM_BACKGROUND);
            grid->SetItemFgColour(n, v + 1, ALARM_TEXT);
        }
    }
}

} // namespace

QString alarm_status_text()
{
    return alarm_status();
}

int run_alarm_query()
{
    alarm_status().clear();
    for (int k = 0; k < 4; ++k) {
        if (!duration_seconds(alarm_threshold(k), nullptr)) {
            alarm_status() = resource_text_arg(197, threshold_label(k));
            return k == 0 ? -1 : -2;
        }
    }
    const QByteArray statement = alarm_statement();
    found() = found_records{};
    found().collecting = true;
    progress_start();
    const uint32_t ignored = db_session().statements_ignored;
    const int rc = db_execute(statement, alarm_row_callback, nullptr);
    progress_finish();
    QList<QPair<QByteArray, QStringList>> records;
    records.swap(found().records);
    found() = found_records{};
    if (rc == DB_CANCELLED) {
        alarm_status() = resource_text(193);
        return -3;
    }
    if (rc != 0 || db_session().statements_ignored != ignored) {
        alarm_status() = resource_text_arg(195, db_failure_text(rc));
        return -3;
    }
    if (CGridCtrl *grid = alarm_grid()) {
        QSet<QByteArray> &listed_set = listed_for(grid);
        for (const auto &record : std::as_const(records)) {
            add_record(grid, record.second);
            listed_set.insert(record.first);
        }
        listed().rows = grid->GetRowCount();
        grid->AutoSize();
    }
    return 0;
}

int alarm_row_callback(void *, int column_count, char **values)
{
    progress_result_rows();
    const db_session_t &session = db_session();
    if (column_count < ALARM_VALUES || !values)
        return 0; // not a row of reqtest_tat
    CGridCtrl *grid = alarm_grid();
    if (!grid)
        return 0;

    QByteArray key;
    for (int i = 0; i < ALARM_VALUES; ++i)
        append_value(key, values[i], session.row_lengths ? size_t(session.row_lengths[i]) : std::strlen(values[i]));
    found_records &f = found();
    QSet<QByteArray> &listed_set = listed_for(grid);
    if (listed_set.contains(key) || f.seen.contains(key))
        return 0;
    QStringList record;
    record.reserve(ALARM_VALUES);
    for (int i = 0; i < ALARM_VALUES; ++i)
        record.append(QString::fromUtf8(values[i]));
    if (!f.collecting) {
        add_record(grid, record);
        listed_set.insert(key);
        listed().rows = grid->GetRowCount();
        return 0;
    }
    f.seen.insert(key);
    f.records.append({key, record});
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
