#include "shell/reportcmd.h"

#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "reports/alarms.h"
#include "reports/report.h"
#include "reports/resultgrid.h"
#include "reports/thresholds.h"
#include "shell/commandrun.h"

#include <QDate>
#include <QRect>

namespace {

// A date as the report reads it: dd/mm/yyyy of a real day.
bool report_date(const QString &text)
{
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy")).isValid();
}

void say_usage(std::FILE *err, const QString &text)
{
    command_error(err, QStringLiteral("report"), text);
}

} // namespace

int run_report_command(const CommandValues &values, std::FILE *out, std::FILE *err)
{
    const QString from = values.value(QStringLiteral("from"));
    const QString to = values.value(QStringLiteral("to"));
    const QString by = values.value(QStringLiteral("by"), QStringLiteral("hour"));
    if (!report_date(from)) {
        say_usage(err, QStringLiteral("--from needs a date DD/MM/YYYY, not '%1'").arg(from));
        return EXIT_USAGE;
    }
    if (!report_date(to)) {
        say_usage(err, QStringLiteral("--to needs a date DD/MM/YYYY, not '%1'").arg(to));
        return EXIT_USAGE;
    }
    if (QDate::fromString(from, QStringLiteral("dd/MM/yyyy")) > QDate::fromString(to, QStringLiteral("dd/MM/yyyy"))) {
        say_usage(err, QStringLiteral("--from %1 is after --to %2: give the earlier date first").arg(from, to));
        return EXIT_USAGE;
    }
    if (by != QLatin1String("hour") && by != QLatin1String("test")) {
        say_usage(err, QStringLiteral("--by takes hour or test, not '%1'").arg(by));
        return EXIT_USAGE;
    }

    const command_run run(QStringLiteral("report"), err);
    if (!run.connect())
        return EXIT_FAILED;
    report_from_text() = from;
    report_to_text() = to;
    if (run_date_range_report() != 0) {
        run.say(report_status_text().isEmpty() ? QStringLiteral("the report did not complete") : report_status_text());
        return EXIT_FAILED;
    }
    return run.write_csv(report_rows(by == QLatin1String("test") ? REPORT_BY_TEST : REPORT_BY_HOUR),
                         values.value(QStringLiteral("out")), out);
}

int run_alarms_command(const CommandValues &values, std::FILE *out, std::FILE *err)
{
    const command_run run(QStringLiteral("alarms"), err);
    load_alarm_thresholds();
    load_alarm_options();
    if (alarm_threshold_fault() != 0) {
        run.say(alarm_status_text());
        return EXIT_FAILED;
    }
    if (!run.connect())
        return EXIT_FAILED;
    // The alarm screen's grid, never shown: its run, its cells and its order.
    const std::unique_ptr<CGridCtrl> grid(create_result_grid(ALARM_PANE_ID, QRect(0, 0, 800, 500), nullptr));
    if (!grid) {
        run.say(QStringLiteral("no memory for the alarm list"));
        return EXIT_FAILED;
    }
    const int rc = run_alarm_query();
    panes().current_grid = nullptr;
    forget_listed_alarms();
    if (rc != 0) {
        run.say(alarm_status_text());
        return EXIT_FAILED;
    }
    return run.write_csv(result_grid_texts(*grid), values.value(QStringLiteral("out")), out);
}
