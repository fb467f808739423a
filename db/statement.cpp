// Statements in the foreground: sent, their rows read as they arrive and
// handed to the callback, failures taken to the database error prompt.
#include "db/session_run.h"

#include "kit/platform.h"
#include "res/strings.h"

#include <QElapsedTimer>

#include <errmsg.h>

using namespace session_detail;

namespace session_detail {

attempt_result failure(MYSQL *m, bool rows_started)
{
    attempt_result a;
    a.code = rows_started ? -3 : -1;
    a.error = mysql_errno(m);
    a.text = QString::fromUtf8(mysql_error(m));
    a.rows_started = rows_started;
    a.cancelled = run.cancel_requested;
    return a;
}

// Ignore on a lost connection: the session is closed until the user connects
// again.
void lose_connection()
{
    db_close();
    db_session().state = CONNECTION_LOST;
}


} // namespace session_detail

namespace {


// Sends the statement and reads its rows one by one as they arrive, handing
// each to the callback.
attempt_result attempt(db_session_t &s, const char *text, size_t length, row_callback callback, void *user_data)
{
    MYSQL *m = &s.mysql;
    if (reopen_needed) {
        if (run.from_drawing) { // no connecting inside a drawing: after it
            run.left = true;
            attempt_result a;
            a.code = -1;
            return a;
        }
        const attempt_result opened = reopen_session(s);
        if (opened.code != 0)
            return opened;
    }
    if (s.tls == TLS_REQUIRED) {
        // The automatic reconnection falls back to clear text when the server
        // no longer offers TLS (only a verified certificate stops it): let a
        // ping reconnect if need be, and send nothing unencrypted.
        if (mysql_ping(m) != 0)
            return failure(m, false);
        if (!mysql_get_ssl_cipher(m)) {
            // Dropped, so that the next try reconnects afresh.
            ::shutdown(mysql_get_socket(m), SHUT_RDWR);
            attempt_result a;
            a.code = -1;
            a.error = CR_SSL_CONNECTION_ERROR;
            a.text = resource_text(305);
            return a;
        }
    }
    // Non-blocking from the query to the end of its result (not around each
    // row: that cost four system calls a row).
    const nonblocking_socket socket(m);
    int err = 0;
    drive(
        m, [&] { return mysql_real_query_start(&err, m, text, static_cast<unsigned long>(length)); },
        [&](int ready) { return mysql_real_query_cont(&err, m, ready); });
    if (err != 0)
        return failure(m, false);
    MYSQL_RES *result = mysql_use_result(m);
    if (!result) {
        if (mysql_field_count(m) != 0)
            return failure(m, false);
        attempt_result a;
        a.code = callback ? -2 : 0;
        a.cancelled = run.cancel_requested;
        return a;
    }
    s.rows_read = 0;
    row_copier copier;
    bool memory = copier.begin(result, callback);
    uint64_t index = 0;
    while (memory) {
        MYSQL_ROW row = nullptr;
        drive(
            m, [&] { return mysql_fetch_row_start(&row, result); },
            [&](int ready) { return mysql_fetch_row_cont(&row, result, ready); });
        if (!row)
            break;
        if (callback && !copier.deliver(s, result, row, index, callback, user_data)) {
            memory = false;
            break;
        }
        s.rows_read = ++index;
    }
    attempt_result a = failure(m, true);
    // Rows not read (no memory) are drained by the library.
    drive(
        m, [&] { return mysql_free_result_start(result); },
        [&](int ready) { return mysql_free_result_cont(result, ready); });
    if (a.error != 0 || !memory) {
        a.code = -3;
        return a;
    }
    s.result_row_count = index;
    a.code = 0;
    return a;

}

} // namespace

QString db_failure_text(int code)
{
    const db_session_t &s = db_session();
    switch (code) {
    case DB_CANCELLED:
        return resource_text(193);
    case DB_BUSY:
        return QStringLiteral("another statement is running");
    case DB_LEFT:
        return QStringLiteral("left until the drawing ends");
    case -1:
        if (!s.open)
            return resource_text(s.state == CONNECTION_LOST ? 194 : 152);
        break;
    case -2:
        return QStringLiteral("the statement returned no rows");
    case -5:
        return QStringLiteral("out of memory");
    default:
        break;
    }
    if (!s.last_failure_text.isEmpty())
        return s.last_failure_text;
    return QStringLiteral("error %1").arg(code);
}

int db_execute(const QByteArray &statement, row_callback callback, void *user_data)
{
    return db_execute(statement, callback, user_data, db_execute_options());
}

namespace {
unsigned last_failure_error = 0;
} // namespace

unsigned db_failure_error()
{
    return last_failure_error;
}

int db_execute(const QByteArray &statement, row_callback callback, void *user_data,
               const db_execute_options &options)
{
    last_failure_error = 0;
    db_session_t &s = db_session();
    char *copy = static_cast<char *>(std::malloc(size_t(statement.size()) + 2));
    if (!copy)
        return -5;
    const std::unique_ptr<char, decltype(&std::free)> owned(copy, &std::free);
    size_t sent = size_t(statement.size());
    std::memcpy(copy, statement.constData(), sent);
    if (sent > 0 && copy[sent - 1] != ';')
        copy[sent++] = ';';
    copy[sent] = '\0';

    ++s.statements_executed;
    if (!s.open) {
        ++s.statement_errors;
        return -1;
    }
    // One statement at a time: a repaint, a timer or a row callback asking
    // for another while one runs gets nothing (nothing is sent).
    if (run.active) {
        ++s.statement_errors;
        return DB_BUSY;
    }
    // What a background statement reads was ahead of need; this one is not.
    db_background_stop();

    execution_scope scope;
    // A connection that died while idle (a restarted server) is reopened by
    // the library once without asking; one that ran out of its read timeout
    // (a frozen server) is not: the prompt comes after that timeout alone.
    bool quiet_reconnect = true;
    const qint64 timed_out_ms = qint64(parameters().options.read_timeout) * 1000 - 250;
    for (;;) {
        QElapsedTimer attempt_clock;
        attempt_clock.start();
        const attempt_result a = attempt(s, copy, sent, callback, user_data);
        if (run.left) {
            // Given up by the drawing that asked for it: no prompt, no retry.
            s.last_failure_text = db_failure_text(DB_LEFT);
            return DB_LEFT;
        }
        if (attempt_clock.elapsed() >= timed_out_ms)
            quiet_reconnect = false;
        if (a.cancelled) {
            ++s.statement_errors;
            s.last_failure_text = resource_text(193);
            return DB_CANCELLED;
        }
        if (a.code == 0 && a.error == 0)
            return 0;
        if (a.error == 0) { // no result set for a callback, or no memory
            ++s.statement_errors;
            s.last_failure_text = db_failure_text(a.code == -3 ? -5 : a.code);
            return a.code;
        }
        const bool lost = db_connection_error(a.error);
        if (lost && quiet_reconnect && !a.rows_started) {
            quiet_reconnect = false;
            continue;
        }
        s.last_failure_text = a.text;
        last_failure_error = a.error;
        if (!lost && options.explains && options.explains(a.error)) {
            ++s.statement_errors;
            return DB_EXPLAINED;
        }
        // A failure of rows already under way that is not a lost connection is
        // the caller's to report.
        if (a.rows_started && !lost) {
            ++s.statement_errors;
            return -3;
        }
        scope.suspend();
        prompt_open = true;
        const int answer = message_box(resource_text_arg(133, a.text), MB_ABORTRETRYIGNORE | MB_ICONERROR);
        prompt_open = false;
        scope.resume();
        switch (answer) {
        case IDABORT:
            ++s.statement_errors;
            std::_Exit(255);
        case IDRETRY:
            // Rows already handed over: the caller that can drop them runs
            // the statement again from the start; for any other, the
            // connection is reopened by the next statement and this one
            // reports it did not end.
            if (a.rows_started) {
                if (!options.restart) {
                    ++s.statement_errors;
                    return -3;
                }
                if (lost)
                    reopen_needed = true;
                options.restart();
            }
            continue;
        case IDIGNORE:
            ++s.statements_ignored;
            if (lost)
                lose_connection();
            return a.rows_started ? -3 : 0;
        default:
            ++s.statement_errors;
            return -1;
        }
    }
}
