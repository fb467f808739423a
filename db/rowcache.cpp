// STUB: replaced by the row cache.
#include "db/rowcache.h"
table_descriptor &table(int t) { static table_descriptor d[3]{}; return d[(t == 1 || t == 2) ? t : 0]; }
QString column_caption(int, int) { return QString(); }
void set_column_range(int, int, const QByteArray &, const QByteArray &, int) {}
static int key = 0;
int sort_key() { return key; }
void set_sort_key(int k) { key = k; }
QByteArray sql_duration_seconds(const QByteArray &c) { return c; }
QByteArray db_filter_condition(int) { return QByteArray(""); }
int db_count_rows(int) { return 0; }
int page_load(int, int, int) { return -2; }
void page_release(int) {}
QString cell_text(int, int, int) { return QString(); }
QString row_count_text(int) { return QStringLiteral("Void"); }
int page_row_callback(void *, int, char **) { return 0; }
int single_value_callback(void *, int, char **) { return 0; }
QString historic_row_count_text() { return row_count_text(TABLE_HISTORIC); }
QString current_row_count_text() { return row_count_text(TABLE_CURRENT); }
bool page_held(int, int *, int *) { return false; }
