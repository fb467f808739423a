// STUB: replaced by the date range report.
#include "reports/report.h"
QString &report_from_text() { static QString s; return s; }
QString &report_to_text() { static QString s; return s; }
report_accumulators &report_sums() { static report_accumulators a{}; return a; }
int run_date_range_report() { return -3; }
int report_row_callback(void *, int, char **) { return 0; }
QString from_label() { return QStringLiteral("From: ") + report_from_text(); }
QString to_label() { return QStringLiteral("to: ") + report_to_text(); }
