// STUB: replaced by the alarm list.
#include "reports/alarms.h"
int run_alarm_query() { return -3; }
int alarm_row_callback(void *, int, char **) { return 0; }
int duration_reaches(const QString &, const QString &) { return 0; }
QString threshold01_label() { return QString(); }
QString threshold12_label() { return QString(); }
QString threshold23_label() { return QString(); }
QString threshold34_label() { return QString(); }
QByteArray alarm_statement() { return QByteArray(); }
