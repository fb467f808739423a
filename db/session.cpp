// STUB: replaced by the database session.
#include "db/session.h"
db_session_t &db_session() { static db_session_t s; return s; }
int db_execute(const QByteArray &, row_callback, void *) { return -1; }
int db_connect(const QByteArray &, const QByteArray &, const QByteArray &, const QByteArray &) { return -2; }
int db_close() { return 0; }
int db_is_open() { return 0; }
void db_begin_transaction() {}
void db_commit_transaction() {}
QString db_statements_text() { return QStringLiteral("0"); }
QString db_errors_text() { return QStringLiteral("0"); }
QString last_error_text() { return db_session().last_error_text; }
QByteArray db_escape(const QByteArray &t) { return t; }
