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

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QStringList>

namespace {

constexpr int ALARM_GRID_ID = GRID_ID_BASE + ALARM_PANE_ID;
constexpr int ALARM_VALUES = 16; // columns of reqtest_tat
constexpr COLORREF ALARM_BACKGROUND = 0x0000FF; // red
constexpr COLORREF ALARM_TEXT = 0xFFFFFF;       // white

// Threshold k is compared with value index duration_value[k], shown in grid
// column duration_value[k] + 1.
constexpr int duration_value[4] = {4, 6, 8, 10};
const char *const duration_column[4] = {"timdiff01", "timdiff12", "timdiff23", "timdiff34"};

// The records listed in one alarm grid (the texts of its columns 1 to 16), so
// that a record is looked up once instead of against every listed row.
struct listed_records {
    const CGridCtrl *grid = nullptr;
    int rows = 0; // the grid's row count the set matches
    QSet<QStringList> records;
};

listed_records &listed()
{
    static listed_records l;
    return l;
}

// Brings the set in line with the grid: rebuilt from the grid's cells whenever
// the grid is another one or its rows changed behind our back.
QSet<QStringList> &listed_for(const CGridCtrl *grid)
{
    listed_records &l = listed();
    const int rows = grid->GetRowCount();
    if (l.grid != grid || l.rows != rows) {
        l.records = QSet<QStringList>();
        for (int r = 1; r < rows; ++r) {
            QStringList record;
            record.reserve(ALARM_VALUES);
            for (int c = 1; c <= ALARM_VALUES; ++c)
                record.append(grid->GetItemText(r, c));
            l.records.insert(record);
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

int run_alarm_query()
{
    for (int k = 0; k < 4; ++k)
        if (count_fields(QChar(':'), alarm_threshold(k)) != 3)
            return k == 0 ? -1 : -2;
    const QByteArray statement = alarm_statement();
    show_progress(0);
    if (db_execute(statement, alarm_row_callback, nullptr) != 0)
        return -3;
    show_progress(100);
    if (CGridCtrl *grid = alarm_grid())
        grid->AutoSize();
    return 0;
}

int alarm_row_callback(void *, int column_count, char **values)
{
    show_progress(result_progress_percent());
    if (column_count < ALARM_VALUES || !values)
        return 0; // not a row of reqtest_tat
    CGridCtrl *grid = alarm_grid();
    if (!grid)
        return 0;

    QStringList record;
    record.reserve(ALARM_VALUES);
    for (int i = 0; i < ALARM_VALUES; ++i)
        record.append(QString::fromUtf8(values[i]));
    QSet<QStringList> &records = listed_for(grid);
    if (records.contains(record))
        return 0;

    const int n = grid->GetRowCount();
    if (!grid->SetRowCount(n + 1))
        return 0;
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
    records.insert(record);
    listed().rows = grid->GetRowCount();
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
